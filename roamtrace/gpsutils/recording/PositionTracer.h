#pragma once

#include "roamtrace/gpsutils/model/ClimbRule.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/recording/TracerState.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

class ReceiverEvent;
class SerialGPSConnection;
class XPositionDisplayer;

// Turns the fixes of a GPS connection into a recorded track: running statistics on the current
// point, a retained point whenever a fix lies more than minDistance from the last one, and,
// while recording, that point appended to the track and to the track log file.
//
// Runs on one thread (the UI thread, or a tool's main thread): events reach onEvent there as
// copies (ReceiverEventForwarder, ReceiverEventQueue). Registering with the connection is the
// caller's business, since the hand-over to that thread sits in between.
class PositionTracer : public ReceiverListener {
public:
    static constexpr TracerState STATUS_OFF = TracerState::Off;
    static constexpr TracerState STATUS_RECORDING = TracerState::Recording;
    static constexpr TracerState STATUS_HOLD = TracerState::Hold;
    static constexpr TracerState STATUS_PAUSED = TracerState::Paused;
    static constexpr int OPT_STATUSCHANGED = 1;
    static constexpr int OPT_TRACECHANGED = 2;

    // gps may be null (tests); events of any other connection than gps are ignored. In a state
    // other than off, the last recording of the log is read and continued.
    PositionTracer(SerialGPSConnection* gps, TracerState state, std::filesystem::path logPath);
    PositionTracer(const PositionTracer&) = delete;
    PositionTracer& operator=(const PositionTracer&) = delete;
    ~PositionTracer() override; // close()

    // What happened to the log file, for whoever shows it; told on the tracer's thread.
    struct LogReport {
        enum class Kind {
            WriteFailed, // a line could not be written (every time); reason: the system's error
            WriteResumed, // a line was written again after failures
            TornLineCut, // the log ended in a torn line, cut before appending
            LastLineCompleted, // the log ended in a whole line without its line feed, which got one
            LogBusy, // another recording writes the log (its lock is held): not opened
            WaitingForReader, // the log is a FIFO without a reader: the open waits for one
            NotLocked // the file system refuses the lock (reason: why): recorded all the same
        };
        Kind kind;
        std::filesystem::path file;
        std::string reason;
    };
    using LogListener = std::function<void(const LogReport&)>;
    // Without a listener the reports go to stderr.
    void setLogListener(LogListener listener) { myLogListener = std::move(listener); }
    // Told of each change of the recording state, after it took effect (on the caller's thread).
    using StatusListener = std::function<void(TracerState)>;
    void setStatusListener(StatusListener listener) { myStatusListener = std::move(listener); }
    // True from a failed write to the next successful one.
    bool isLogFailing() const { return myLogFailing; }
    // True while opening is refused because another recording holds the log; said once per
    // Record asked for, not once per point.
    bool isLogBusy() const { return myLogBusy; }
    // The log name that stands for standard output, which is written only.
    static constexpr std::string_view STANDARD_OUTPUT = "/dev/stdout";
    // True when the log is a pipe or FIFO (standard output) whose reader has left.
    bool isLogReaderGone() const;

    // Hold stops logging while the statistics go on. Pause stops logging and keeps the figures
    // of the moment it was asked for; the first fix after it is logged and resumes the track
    // from them, so that what happened while paused, standing or walking, is left out.
    // False when recording was asked for and the log cannot be opened for appending (or
    // another recording holds it, LOG_BUSY): that is reported and the state stays as it was.
    // A log that is a pipe or FIFO is opened for writing only, without lock or repair; a FIFO
    // without a reader makes the open wait for one, which a signal without SA_RESTART ends.
    [[nodiscard]] bool setStatus(TracerState newState);
    // Closes the open log; the next retained point goes to the new file. Empties the track.
    // False when closing the old log failed (it is forgotten anyway).
    [[nodiscard]] bool setLogFileName(std::filesystem::path path);
    // The connection's status as the last event reported it.
    GpsStatus getGPSStatus() const { return myGPSStatus; }

    void onEvent(const ReceiverEvent& event) override;
    // One fix; true when it was appended to the track.
    bool updateTrace(MeasuredPoint& pt);
    void logAPoint(TrackPoint& pt);

    void addDisplayer(XPositionDisplayer* d);
    void removeDisplayer(XPositionDisplayer* d);

    // Each retained point is written and synced to the disk at once (the default), so that a
    // crash or a flat battery loses none. A fast replay turns this off: lines are then gathered
    // in a buffer and written and synced at close().
    void setSyncEachPoint(bool sync) { isSyncEachPoint = sync; }
    // Syncs and closes the log; the next retained point opens it again. False on a failure.
    [[nodiscard]] bool close();

    // The connection whose events are taken; null in tests.
    SerialGPSConnection* connection() const { return myGPS; }
    const std::vector<XPositionDisplayer*>& displayers() const { return vDisplayer; }
    TracerState getStatus() const { return myStatus; }
    // The track recorded since recording started (the last recording of the log at first).
    TrackRecord& track() { return myTrack; }
    const TrackRecord& track() const { return myTrack; }
    // The receiver's point with the running statistics of the track.
    const TrackPoint& current() const { return myCurrent; }
    // The receiver's point of the last event, also while the fix is lost (its time goes on).
    const MeasuredPoint& getLastReceivedPoint() const { return myFix; }
    // Whether a point was retained since the track started; the next fix starts a trace if not.
    bool hasRetainedPoint() const { return hasLastSignificantPoint; }
    // m; the altitude that climbs and descents are counted from (-1 before one is known).
    double getLastReferenceAltitude() const { return myClimb.hasReference() ? myClimb.reference() : -1.0; }
    // m; a fix is retained when it lies more than this from the last retained point. At 0,
    // every fix is retained, one per UTC time, the first one too.
    double getMinDistance() const { return minDistance; }
    void setMinDistance(double metres) { minDistance = metres; }
    // A time without fixes longer than this (s; 0 never) starts a new track at the next fix,
    // so that no straight line is drawn or counted across it, nor its time as moving. The time
    // without fixes is the time between two fixes less the receiver's period (the time between
    // the two fixes before). The application and the logger use DEFAULTGAP; none by default.
    static constexpr double DEFAULTGAP = 60.0;
    void setGapSeconds(double seconds) { myGapSeconds = seconds > 0 ? seconds : 0.0; }
    double gapSeconds() const { return myGapSeconds; }

    // Test seam: the call that locks the open log against a second recording (flock), for a
    // file system that refuses locks.
    using LockCall = int (*)(int fd, int operation);
    void setLockCallForTest(LockCall call) { myLockCall = call; }

    // Test seam: puts the current point at lat, lon (degrees) with a heading, as a fix would,
    // for views drawn without a receiver.
    void placeCurrentForTest(double lat, double lon, double heading);

private:
    SerialGPSConnection* myGPS;
    std::vector<XPositionDisplayer*> vDisplayer;
    TracerState myStatus = STATUS_OFF;
    TrackRecord myTrack;
    TrackPoint myCurrent;
    TrackPoint lastSignificantPoint; // meaningful while hasLastSignificantPoint
    bool hasLastSignificantPoint = false;
    // Climb and descent as counted at the retained fixes: what the log says and what its
    // statistics recompute.
    ClimbRule myClimb{ ClimbRule::Comparison::AtLeast };
    // The statistics when Pause was asked for, shown while paused and resumed from after it.
    TrackPoint myPauseStart; // meaningful while hasPauseStart
    bool hasPauseStart = false;
    bool isOutOfPause = false;
    bool isNextLogForced = false;
    // The receiver's time went back while not recording: recording again starts a new track.
    bool isNewTrackPending = false;
    double myGapSeconds = 0.0;
    double myFixPeriod = 0.0; // s between the last two fixes, at most MAXFIXPERIOD
    static constexpr double MAXFIXPERIOD = 10.0;
    bool hasLastFix = false;
    MeasuredPoint::Time myLastFixTime{}; // of the last fix taken, while hasLastFix
    double minDistance = 10.0; // m
    std::filesystem::path fileLogName;

    int fLog = -1; // file descriptor of the open log
    bool isSyncEachPoint = true;
    GpsStatus myGPSStatus;
    MeasuredPoint myFix; // the fix being handled: a reused copy of the event's point
    char buff[256];
    std::vector<char> myPending; // lines not yet written, without the per-point sync

    // Keeps the figures shown now for the pause that begins.
    void beginPause();
    [[nodiscard]] bool flushPending();
    // Opens the log for appending (cutting a torn last line first); false when reported.
    [[nodiscard]] bool openLog();
    // Writes len bytes of whole lines; on a failure the partly written line is cut off again,
    // so that a line is never split across a failure, and the failure is reported.
    [[nodiscard]] bool writeLines(const char* data, std::size_t len);
    // Syncs the open log to the disk; false when reported.
    [[nodiscard]] bool syncLog();
    void logFailed(const std::string& reason);
    void logWritten();
    void report(LogReport::Kind kind, const std::string& reason);

    LogListener myLogListener;
    StatusListener myStatusListener;
    bool myLogFailing = false;
    bool myLogBusy = false;
    bool isLogAStream = false; // the open log is a pipe, a FIFO or a device: written only
    LockCall myLockCall = nullptr; // null: flock
};

} // namespace roamtrace::gpsutils
