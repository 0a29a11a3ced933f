#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/recording/XPositionDisplayer.h"

#include <functional>

namespace roamtrace::maputils {

class NavigationGuidance;

// Gives the navigation guidance every fix of the tracer, whichever panel is shown: a
// displayer that is always active, apart from the navigation view, which is active only while
// Navigate is up. Each fix is given once (a status event repeats the last one).
class GuidanceFeed : public gpsutils::XPositionDisplayer {
public:
    // guidance must outlive the feed.
    explicit GuidanceFeed(NavigationGuidance& guidance) : myGuidance(guidance) { }

    // Who sounds the off-route alarm (on the tracer's thread, the UI thread).
    void setAlarmHandler(std::function<void()> handler) { myAlarm = std::move(handler); }

    bool isActive() override { return true; }
    void listenerUpdated(int bits, gpsutils::PositionTracer& tracer) override;
    void setCurrentTrack(gpsutils::TrackRecord&) override { }

private:
    NavigationGuidance& myGuidance;
    std::function<void()> myAlarm;
    bool hasFed = false;
    gpsutils::MeasuredPoint::Time myLastFix{};
};

} // namespace roamtrace::maputils
