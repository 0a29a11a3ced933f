#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include "roamtrace/gpsutils/model/ClimbRule.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/formats/TornLineCutter.h"
#include "roamtrace/gpsutils/recording/XPositionDisplayer.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <span>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace roamtrace::gpsutils {

PositionTracer::PositionTracer(SerialGPSConnection* gps, TracerState state, std::filesystem::path logPath)
    : myGPS(gps), fileLogName(std::move(logPath)),
      myGPSStatus(gps != nullptr ? gps->status.load() : SerialGPSConnection::STATUS_NOK)
{
    vDisplayer.reserve(2);
    std::error_code ec;
    if (state != STATUS_OFF && !fileLogName.empty() && std::filesystem::is_regular_file(fileLogName, ec) &&
        readLogFile(fileLogName, myTrack, TrackRecord::OPTION_ENDTRACK).ok() && !myTrack.empty()) {
        if (const TrackPoint* last = myTrack.lastPoint().asTrackPoint()) {
            myCurrent.copyFrom(*last);
            lastSignificantPoint.copyFrom(myCurrent);
            hasLastSignificantPoint = true;
            myClimb.resume(myCurrent.upwardsHere, myCurrent.downwardsHere);
            if (myCurrent.altSeaLevel != -1.0) {
                myClimb.add(myCurrent.altSeaLevel);
            }
        }
    }
    myStatus = state;
    if (state == STATUS_PAUSED) {
        beginPause();
    }
}

PositionTracer::~PositionTracer()
{
    // A failure was reported to the log listener as it happened.
    static_cast<void>(close());
}

bool PositionTracer::setStatus(TracerState newState)
{
    if (newState == STATUS_RECORDING && myStatus != STATUS_RECORDING) {
        myLogBusy = false; // asked again: said again
    }
    if (newState == STATUS_RECORDING && myStatus != STATUS_RECORDING && !fileLogName.empty() && !openLog()) {
        return false; // not a recording that writes nothing
    }
    const bool leavesPause = myStatus == STATUS_PAUSED && newState != STATUS_PAUSED;
    if (leavesPause) {
        isOutOfPause = hasPauseStart; // the next fix resumes from the pause's start
    }
    if (newState == STATUS_RECORDING) {
        if (myStatus == STATUS_OFF || (isNewTrackPending && myStatus != STATUS_RECORDING)) {
            // A new recording, or the time went back while not recording: a new track.
            isNewTrackPending = false;
            isOutOfPause = false;
            hasPauseStart = false;
            if (myStatus == STATUS_OFF) {
                myTrack.removeAll();
            }
            hasLastSignificantPoint = false;
            isNextLogForced = true;
        }
    } else if (myStatus == STATUS_RECORDING) {
        isNextLogForced = true;
    }
    if (newState == STATUS_PAUSED && myStatus != STATUS_PAUSED) {
        beginPause();
    }
    const bool changed = myStatus != newState;
    myStatus = newState;
    if (changed && myStatusListener) {
        myStatusListener(myStatus);
    }
    return true;
}

void PositionTracer::beginPause()
{
    // What the user sees when pressing Pause is what the track resumes from; before any
    // fix, that is a track of nothing yet.
    isOutOfPause = false;
    hasPauseStart = true;
    myPauseStart.copyFrom(myCurrent);
    if (!hasLastSignificantPoint) {
        myPauseStart.durationHere = 0.0;
        myPauseStart.lengthHere = 0.0;
        myPauseStart.upwardsHere = 0.0;
        myPauseStart.downwardsHere = 0.0;
    }
}

bool PositionTracer::setLogFileName(std::filesystem::path path)
{
    const bool closed = close();
    fileLogName = std::move(path);
    myTrack.removeAll();
    return closed;
}

void PositionTracer::report(LogReport::Kind kind, const std::string& reason)
{
    const LogReport r{ kind, fileLogName, reason };
    if (myLogListener) {
        myLogListener(r);
        return;
    }
    std::cerr << fileLogName.string() << ": " << reason << '\n';
}

void PositionTracer::logFailed(const std::string& reason)
{
    myLogFailing = true;
    report(LogReport::Kind::WriteFailed, reason);
}

void PositionTracer::logWritten()
{
    if (myLogFailing) {
        myLogFailing = false;
        report(LogReport::Kind::WriteResumed, "written again");
    }
}

namespace {

// The process holding a flock on the file of fd, from the kernel's list of locks; 0 when it
// cannot be told.
long lockHolder(int fd)
{
    struct stat st { };
    std::ifstream locks("/proc/locks");
    if (::fstat(fd, &st) != 0 || !locks) {
        return 0;
    }
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
        static_cast<unsigned long long>(st.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 18893 fe:00:10952721 0 EOF"; waiters are marked "->".
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind >> mode >> access >> pid >> file;
        if (number != "->" && kind == "FLOCK" && file == wanted) {
            return std::strtol(pid.c_str(), nullptr, 10);
        }
    }
    return 0;
}

} // namespace

bool PositionTracer::openLog()
{
    if (fLog >= 0) {
        return true;
    }
    if (fileLogName.empty()) {
        return false;
    }
    // Standard output, a pipe or a FIFO is written only: holding a read end too would keep a
    // pipe open after its reader left, and a write would never fail.
    if (fileLogName == STANDARD_OUTPUT) {
        fLog = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fLog < 0) {
            logFailed(std::string("cannot write: ") + std::strerror(errno));
            return false;
        }
        isLogAStream = true;
        return true;
    }
    struct stat st { };
    if (::stat(fileLogName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = ::open(fileLogName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENXIO) {
            // A FIFO without a reader: the open blocks until one comes, or a signal ends it.
            report(LogReport::Kind::WaitingForReader, "waiting for a reader");
            fd = ::open(fileLogName.c_str(), O_WRONLY | O_CLOEXEC);
        }
        if (fd < 0) {
            logFailed(std::string("cannot open for writing: ") + std::strerror(errno));
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fLog = fd;
        isLogAStream = true;
        return true;
    }
    // Read access to look at the end; a log that allows writing only is appended to as it is.
    int fd = ::open(fileLogName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES) {
        fd = ::open(fileLogName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        logFailed(std::string("cannot open for appending: ") + std::strerror(errno));
        return false;
    }
    // One writer at a time: two recordings in one log would interleave their lines. Readers
    // take no lock and are never kept waiting.
    if ((myLockCall != nullptr ? myLockCall(fd, LOCK_EX | LOCK_NB) : ::flock(fd, LOCK_EX | LOCK_NB)) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const long pid = lockHolder(fd);
            ::close(fd);
            if (myLogBusy) {
                return false; // said already; the next retained point tries again
            }
            myLogBusy = true;
            report(LogReport::Kind::LogBusy,
                fileLogName.string() + " is being written by another RoamTrace" +
                    (pid > 0 ? " (pid " + std::to_string(pid) + ")" : ""));
            return false;
        }
        // A file system without locks (ENOLCK on some network ones): the recording must not
        // be lost for it, but the user must know that nothing keeps a second one out.
        report(LogReport::Kind::NotLocked,
            std::string("cannot be locked against a second recording (") + std::strerror(error) +
                "): recorded all the same");
    }
    myLogBusy = false;
    if (readable) {
        long long cut = 0;
        const Result<TornLineCutter::Repair> repaired = TornLineCutter::repair(fd, cut);
        if (!repaired) {
            logFailed("cannot repair its end: " + repaired.problem().reason());
            ::close(fd);
            return false;
        }
        switch (*repaired) {
        case TornLineCutter::Repair::CUT:
            report(LogReport::Kind::TornLineCut,
                "its last line had no line feed (cut while written): " + std::to_string(cut) + " bytes removed");
            break;
        case TornLineCutter::Repair::COMPLETED:
            report(LogReport::Kind::LastLineCompleted,
                "its last line had no line feed but was whole: line feed added, line kept");
            break;
        case TornLineCutter::Repair::NONE:
            break;
        }
    }
    fLog = fd;
    isLogAStream = false;
    return true;
}

bool PositionTracer::isLogReaderGone() const
{
    if (fLog < 0 || !isLogAStream) {
        return false;
    }
    // The write end of a pipe whose reader left polls as an error.
    pollfd p{ fLog, 0, 0 };
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

bool PositionTracer::writeLines(const char* data, std::size_t len)
{
    const off_t start = ::lseek(fLog, 0, SEEK_END);
    std::size_t done = 0;
    std::string reason;
    while (done < len) {
        const ssize_t n = ::write(fLog, data + done, len - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "nothing written";
            break;
        }
        done += static_cast<std::size_t>(n); // a short write: the next one tells why
    }
    if (done == len) {
        return true;
    }
    std::size_t whole = done;
    while (whole > 0 && data[whole - 1] != '\n') {
        --whole;
    }
    if (whole < done && start >= 0 && ::ftruncate(fLog, start + static_cast<off_t>(whole)) != 0) {
        reason += std::string("; the torn line could not be cut: ") + std::strerror(errno);
    }
    logFailed("cannot write: " + reason);
    return false;
}

bool PositionTracer::syncLog()
{
    // A pipe, a FIFO or a terminal has nothing to sync (EINVAL); a file that was not synced
    // may not be on the disk.
    if (::fdatasync(fLog) == 0 || (isLogAStream && errno == EINVAL)) {
        return true;
    }
    logFailed(std::string("cannot write: ") + std::strerror(errno));
    return false;
}

bool PositionTracer::flushPending()
{
    if (myPending.empty()) {
        return true;
    }
    const bool ok = writeLines(myPending.data(), myPending.size());
    myPending.clear();
    if (ok) {
        logWritten();
    }
    return ok;
}

bool PositionTracer::close()
{
    if (fLog < 0) {
        return !myLogFailing;
    }
    bool ok = flushPending();
    if (!syncLog()) {
        ok = false;
    }
    if (::close(fLog) != 0) {
        logFailed(std::string("cannot close: ") + std::strerror(errno));
        ok = false;
    }
    fLog = -1;
    return ok;
}

void PositionTracer::addDisplayer(XPositionDisplayer* d)
{
    vDisplayer.push_back(d);
}

void PositionTracer::removeDisplayer(XPositionDisplayer* d)
{
    vDisplayer.erase(std::remove(vDisplayer.begin(), vDisplayer.end(), d), vDisplayer.end());
}

void PositionTracer::onEvent(const ReceiverEvent& event)
{
    if (myGPS != nullptr && event.source != myGPS) {
        return; // a late event of a connection this tracer does not follow
    }
    try {
        myGPSStatus = event.status;
        int bits = OPT_STATUSCHANGED;
        if (event.type == ReceiverEvent::NEWPOINT) {
            myFix = event.point;
            if (updateTrace(myFix)) {
                bits += OPT_TRACECHANGED;
            }
        }
        // Last registered first; a displayer may remove itself meanwhile.
        for (std::size_t i = vDisplayer.size(); i-- > 0;) {
            if (i < vDisplayer.size() && vDisplayer[i]->isActive()) {
                vDisplayer[i]->listenerUpdated(bits, *this);
            }
        }
    } catch (const std::exception& e) {
        // A failing displayer must not stop the recording: the event is dropped, not silently.
        std::cerr << "roamtrace: an event of the GPS receiver was dropped: " << e.what() << '\n';
    }
}

bool PositionTracer::updateTrace(MeasuredPoint& pt)
{
    if (myGPSStatus != SerialGPSConnection::STATUS_OK) {
        return false;
    }
    // A position the log reader would refuse is never taken: it would cost the whole log.
    if (!pt.hasLatLon() || !(std::fabs(pt.lat) <= 90.0 && std::fabs(pt.lon) <= 180.0)) {
        return false;
    }
    pt.computeTime();
    pt.computeUTMAndCartesian();
    myCurrent.copyFrom(pt);

    // A receiver restarted, or another port, can take the time backwards: the statistics would
    // go negative, so a new track starts at this fix.
    const bool timeWentBack = hasLastSignificantPoint && pt.timeTo(lastSignificantPoint) < 0.0;
    // A long silence (a tunnel, a receiver asleep) likewise: the way across it is not known.
    const double sinceLastFix =
        hasLastFix ? std::chrono::duration<double>(pt.measureTime - myLastFixTime).count() : 0.0;
    const bool silence = myGapSeconds > 0 && sinceLastFix - myFixPeriod > myGapSeconds;
    if (hasLastFix && sinceLastFix >= 0)
        myFixPeriod = std::min(sinceLastFix, MAXFIXPERIOD);
    hasLastFix = true;
    myLastFixTime = pt.measureTime;
    if (timeWentBack || (silence && hasLastSignificantPoint)) {
        hasLastSignificantPoint = false;
        isOutOfPause = false;
        if (myStatus == STATUS_RECORDING) {
            isNextLogForced = true;
        } else {
            isNewTrackPending = true;
        }
    }
    if (myStatus == STATUS_PAUSED && hasPauseStart) {
        // Paused: the figures stay those of the moment Pause was asked for.
        myCurrent.durationHere = myPauseStart.durationHere;
        myCurrent.lengthHere = myPauseStart.lengthHere;
        myCurrent.upwardsHere = myPauseStart.upwardsHere;
        myCurrent.downwardsHere = myPauseStart.downwardsHere;
        myCurrent.avgSpeed = 0.0;
        myCurrent.avgHeading = myPauseStart.avgHeading;
        return false;
    }
    const bool altitudeKnown = pt.altSeaLevel != -1.0;
    const bool endsPause = isOutOfPause;
    // With no minimum distance every fix is kept, the very first one too.
    const bool startsTrace = !hasLastSignificantPoint;
    if (!hasLastSignificantPoint) {
        lastSignificantPoint.copyFrom(myCurrent);
        lastSignificantPoint.durationHere = 0.0;
        lastSignificantPoint.upwardsHere = 0.0;
        lastSignificantPoint.downwardsHere = 0.0;
        lastSignificantPoint.lengthHere = 0.0;
        hasLastSignificantPoint = true;
        isOutOfPause = false; // nothing to resume: the track starts here
        hasPauseStart = false;
        myClimb.reset();
    }
    TrackPoint& s = lastSignificantPoint;
    double dt = 0.0;
    double d = 0.0;
    if (isOutOfPause) {
        // The first fix after a pause: the track resumes here, from the figures of the moment
        // Pause was asked for. The time, distance, climb and descent while paused, and the
        // way from where the pause began to here, are left out.
        isOutOfPause = false;
        hasPauseStart = false;
        myCurrent.durationHere = myPauseStart.durationHere;
        myCurrent.lengthHere = myPauseStart.lengthHere;
        myCurrent.upwardsHere = myPauseStart.upwardsHere;
        myCurrent.downwardsHere = myPauseStart.downwardsHere;
        myCurrent.avgSpeed = 0.0;
        myCurrent.avgHeading = myPauseStart.avgHeading;
        myClimb.resume(myCurrent.upwardsHere, myCurrent.downwardsHere);
        isNextLogForced = true; // the log shows where the track resumed
    } else {
        dt = pt.timeTo(s);
        d = pt.distance(s);
        myCurrent.durationHere = TrackRecord::durationAfter(s.durationHere, dt);
        myCurrent.lengthHere = s.lengthHere + d;
        myCurrent.avgSpeed = dt != 0.0 ? Converters::KMH_PER_MPS * d / dt : 0.0;
        myCurrent.avgHeading = s.headingTo(pt);
    }

    bool appended = false;
    const bool kept = minDistance > 0.0 ? d > minDistance : (startsTrace || dt > 0.0);
    // A trace that starts at the end of a pause, when no fix came before it, is logged at once
    // with nothing counted: the mark of a track's start.
    const bool retained = kept || isNextLogForced || (startsTrace && endsPause && myStatus == STATUS_RECORDING);
    // Climb and descent count at the retained fixes only, as a reading of the log counts them;
    // an altitude the receiver did not send (-1) neither climbs nor descends. Between retained
    // fixes the totals stay, so that they never go back.
    if (altitudeKnown && (retained || startsTrace)) {
        myClimb.add(pt.altSeaLevel);
    }
    myCurrent.upwardsHere = myClimb.climb();
    myCurrent.downwardsHere = myClimb.descent();
    if (retained) {
        isNextLogForced = false;
        if (myStatus == STATUS_RECORDING) {
            GeoPoint& stored = myTrack.addPoint(myCurrent);
            logAPoint(*stored.asTrackPoint());
            appended = true;
        }
        s.copyFrom(myCurrent);
    }
    return appended;
}

void PositionTracer::logAPoint(TrackPoint& pt)
{
    if (fLog < 0 && !openLog()) {
        return; // reported; the next retained point tries again
    }
    if (!pt.hasCartesian()) {
        pt.computeTime();
        pt.computeUTMAndCartesian();
    }
    const int n = pt.formatInBuffer(std::span<char>(buff));
    if (n <= 0) {
        return;
    }
    if (!isSyncEachPoint) {
        myPending.insert(myPending.end(), buff, buff + n);
        if (myPending.size() >= std::size_t{ 64 } * 1024) {
            static_cast<void>(flushPending()); // a failed write is reported by writeLines
        }
        return;
    }
    // One line per write, never split: a failed line is not retried (the track in memory keeps
    // the point), and the next point tries again, so recording resumes when space returns.
    if (!writeLines(buff, static_cast<std::size_t>(n))) {
        return;
    }
    if (!syncLog()) {
        return;
    }
    logWritten();
}

void PositionTracer::placeCurrentForTest(double lat, double lon, double heading)
{
    myCurrent.setPosition(lat, lon);
    myCurrent.computeCartesian();
    myCurrent.heading = heading;
    myCurrent.avgHeading = heading;
}

} // namespace roamtrace::gpsutils
