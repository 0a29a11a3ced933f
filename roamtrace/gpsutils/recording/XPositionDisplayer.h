#pragma once

namespace roamtrace::gpsutils {

class PositionTracer;
class TrackRecord;

// A view of the tracer's state: the Distance panel, the navigation map. Called on the thread
// that runs the tracer (the UI thread), so it may update controls directly.
class XPositionDisplayer {
public:
    static constexpr int OPT_TRACKUPDATED = 1; // set on every event: refresh status and position
    static constexpr int OPT_POSUPDATED = 2; // the track grew: refresh what depends on it

    virtual ~XPositionDisplayer() = default;
    virtual bool isActive() = 0;
    virtual void listenerUpdated(int bits, PositionTracer& tracer) = 0;
    // The application gives each displayer the tracer's track; the tracer never calls it.
    virtual void setCurrentTrack(TrackRecord& track) = 0;
};

} // namespace roamtrace::gpsutils
