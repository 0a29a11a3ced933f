#include "roamtrace/gpsutils/convert/GpxTrackInput.h"

#include "roamtrace/gpsutils/formats/GpxReader.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <system_error>

namespace roamtrace::gpsutils {

namespace {

// Turns the reader's points into the points of a track log, one reused object of each kind.
class PointMaker : public GpxReader::Sink {
public:
    PointMaker(const TrackInput::PointSink& sink, bool waypointPass) : mySink(sink), isWaypointPass(waypointPass) { }

    void beginTrack(GpxReader::Kind, std::size_t) override { }
    void trackName(std::string_view) override { }
    void beginSegment() override { isSegmentStart = true; }
    void endTrack() override { }
    void trackPoint(const GpxReader::Point& p) override
    {
        ++trackPoints;
        if (!isWaypointPass) {
            emit(p, true);
        }
    }
    void waypoint(const GpxReader::Point& p) override
    {
        ++waypoints;
        if (isWaypointPass) {
            emit(p, false);
        }
    }

    std::size_t trackPoints = 0;
    std::size_t waypoints = 0;

private:
    void emit(const GpxReader::Point& p, bool inTrack)
    {
        const double alt = p.hasEle ? p.ele : -1.0; // -1: not known
        if (!p.hasTime) {
            myPoint.initialise();
            myPoint.lat = p.lat;
            myPoint.lon = p.lon;
            myPoint.altSeaLevel = alt;
            myPoint.computeLatLonToUTMRef();
            mySink(myPoint);
            return;
        }
        TrackPoint& t = hasPrevious && !(inTrack && isSegmentStart) ? myCurrent : myPrevious;
        t.initialise();
        t.lat = p.lat;
        t.lon = p.lon;
        t.altSeaLevel = alt;
        t.time = p.time;
        t.date = p.date;
        t.computeTime();
        t.computeLatLonToUTMRef();
        if (&t == &myPrevious) {
            TrackRecord::startOneTrack(t, myClimb);
            hasPrevious = true;
            isSegmentStart = false;
            mySink(t);
            return;
        }
        TrackRecord::continueOneTrack(myPrevious, t, myClimb);
        if (t.durationHere == 0.0) {
            // Equal times would read as the start of a new recording.
            t.durationHere = 0.001;
        }
        mySink(t);
        myPrevious = t;
    }

    const TrackInput::PointSink& mySink;
    bool isWaypointPass;
    bool isSegmentStart = true;
    bool hasPrevious = false;
    ClimbRule myClimb{ ClimbRule::Comparison::MoreThan };
    TrackPoint myPrevious;
    TrackPoint myCurrent;
    GeoPoint myPoint;
};

} // namespace

bool GpxTrackInput::read(const PointSink& sink, const Progress& progress)
{
    myMessage.clear();
    myErrorLine = 0;
    const std::string name = myFile.string();
    const double total = progressTotal(myFile);

    GpxReader reader;
    reader.onBlock = [&](std::uint64_t bytes) {
        return !progress || progress(std::min(1.0, static_cast<double>(bytes) / total));
    };
    const auto readFailed = [&](const Problem& problem) {
        myErrorLine = static_cast<std::size_t>(problem.line());
        myMessage =
            reader.stopped() ? stoppedMessage(myFile) : "Error reading input file " + name + ": " + problem.text();
        return false;
    };
    myUntimedCount = 0;
    PointMaker tracks(sink, false);
    if (const Result<void> read = reader.readFile(myFile, tracks); !read) {
        return readFailed(read.problem());
    }
    if (tracks.trackPoints > 0) {
        myUntimedCount = reader.timesOutOfRange();
        return true;
    }
    if (tracks.waypoints == 0) {
        myMessage = "Error reading input file " + name + ": it holds no track, route or waypoint";
        return false;
    }
    PointMaker waypoints(sink, true);
    if (const Result<void> read = reader.readFile(myFile, waypoints); !read) {
        return readFailed(read.problem());
    }
    myUntimedCount = reader.timesOutOfRange();
    return true;
}

} // namespace roamtrace::gpsutils
