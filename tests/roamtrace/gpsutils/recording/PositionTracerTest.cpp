#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/recording/XPositionDisplayer.h"

#include <gtest/gtest.h>

#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/support/ScratchDir.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

constexpr double LAT0 = 48.0;
constexpr double LON0 = 11.0;
constexpr double METRE = 180.0 / (3.141592653589793 * GeoPoint::ER); // degrees of latitude per metre

struct Spy : XPositionDisplayer {
    std::vector<int> bits;
    std::vector<int>* order = nullptr;
    int id = 0;
    bool active = true;
    bool isActive() override { return active; }
    void listenerUpdated(int b, PositionTracer&) override
    {
        bits.push_back(b);
        if (order != nullptr) {
            order->push_back(id);
        }
    }
    void setCurrentTrack(TrackRecord&) override { }
};

class PositionTracerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.path();
        log = dir / "track.txt";
    }

    // A fix northMetres north of the origin, at second t of 14 March 2005.
    static ReceiverEvent fix(
        double northMetres, double t, double alt = 100.0, GpsStatus status = SerialGPSConnection::STATUS_OK)
    {
        ReceiverEvent e(nullptr, ReceiverEvent::NEWPOINT);
        e.status = status;
        e.point.lat = LAT0 + northMetres * METRE;
        e.point.lon = LON0;
        e.point.altSeaLevel = alt;
        e.point.date = 140305;
        const int s = static_cast<int>(t);
        e.point.time = 120000 + (s / 60) * 100 + s % 60;
        e.point.speed = 5.0;
        e.point.heading = 0.0;
        return e;
    }

    static std::size_t lines(const fs::path& p)
    {
        return fs::exists(p) ? static_cast<std::size_t>(fs::file_size(p)) / TrackPoint::TRACK_LINE_LENGTH : 0;
    }

    static std::string text(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static const char* kindName(PositionTracer::LogReport::Kind kind)
    {
        using Kind = PositionTracer::LogReport::Kind;
        switch (kind) {
        case Kind::WriteFailed:
            return "WriteFailed";
        case Kind::WriteResumed:
            return "WriteResumed";
        case Kind::TornLineCut:
            return "TornLineCut";
        case Kind::LastLineCompleted:
            return "LastLineCompleted";
        case Kind::LogBusy:
            return "LogBusy";
        case Kind::WaitingForReader:
            return "WaitingForReader";
        case Kind::NotLocked:
            return "NotLocked";
        }
        return "?";
    }

    // Reports of the tracer's log, as "kind: reason".
    void listen(PositionTracer& tracer)
    {
        tracer.setLogListener([this](const PositionTracer::LogReport& r) {
            EXPECT_EQ(r.file, log);
            reports.push_back(std::string(kindName(r.kind)) + ": " + r.reason);
        });
    }

    roamtrace::test::ScratchDir scratch;
    fs::path dir;
    fs::path log;
    std::vector<std::string> reports;
};

// Files may not grow past bytes (as under "ulimit -f") while it lives; SIGXFSZ is ignored, as the
// programs do, so that writes fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = bytes;
        ok = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { lift(); }
    void lift()
    {
        if (ok) {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
            ok = false;
        }
    }
    bool ok = false;

private:
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

constexpr std::size_t LINE = TrackPoint::TRACK_LINE_LENGTH;

TEST_F(PositionTracerTest, MinimumDistanceIsStrictAndEachPointIsWrittenAtOnce)
{
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    tracer.setMinDistance(50.0);
    Spy spy;
    tracer.addDisplayer(&spy);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));

    tracer.onEvent(fix(0, 0));
    ASSERT_EQ(tracer.track().size(), 1U);
    const TrackPoint& first = *tracer.track().trackPointAt(0);
    EXPECT_EQ(first.durationHere, 0.0);
    EXPECT_EQ(first.lengthHere, 0.0);
    EXPECT_EQ(first.upwardsHere, 0.0);
    EXPECT_EQ(first.downwardsHere, 0.0);
    EXPECT_EQ(lines(log), 1U); // on disk before the next fix

    // The threshold is the tracer's own distance of the fix, so the test does not depend on
    // rounding in the chord.
    GeoPoint origin(LAT0, LON0);
    GeoPoint at50(LAT0 + 50.0 * METRE, LON0);
    tracer.setMinDistance(origin.distance(at50));
    tracer.onEvent(fix(50.0, 10));
    EXPECT_EQ(tracer.track().size(), 1U);
    tracer.setMinDistance(50.0);
    tracer.onEvent(fix(50.1, 20));
    ASSERT_EQ(tracer.track().size(), 2U);
    EXPECT_EQ(lines(log), 2U);
    EXPECT_NEAR(tracer.track().trackPointAt(1)->lengthHere, 50.1, 1e-3);
    EXPECT_DOUBLE_EQ(tracer.track().trackPointAt(1)->durationHere, 20.0);
    EXPECT_EQ(spy.bits, (std::vector<int>{ 3, 1, 3 }));
}

TEST_F(PositionTracerTest, HoldCountsTheWalkPauseLeavesTheStopOut)
{
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    tracer.setMinDistance(50.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(0, 0));
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_HOLD));
    tracer.onEvent(fix(200, 100)); // retained, not recorded
    EXPECT_EQ(tracer.track().size(), 1U);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(260, 130));
    ASSERT_EQ(tracer.track().size(), 2U);
    EXPECT_NEAR(tracer.track().trackPointAt(1)->lengthHere, 260.0, 0.01);
    EXPECT_DOUBLE_EQ(tracer.track().trackPointAt(1)->durationHere, 130.0);

    // Paused for ten minutes standing still: the figures stay those of the moment of Pause,
    // and the track resumes from them at the first fix back, whether that fix is retained or
    // not.
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_PAUSED));
    tracer.onEvent(fix(260, 131));
    tracer.onEvent(fix(260, 730));
    EXPECT_DOUBLE_EQ(tracer.current().durationHere, 130.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(260, 731));
    EXPECT_DOUBLE_EQ(tracer.current().durationHere, 130.0);
    EXPECT_DOUBLE_EQ(tracer.current().avgSpeed, 0.0);
    tracer.onEvent(fix(260, 732));
    EXPECT_DOUBLE_EQ(tracer.current().durationHere, 131.0);
}

// A walker records, presses Hold or Pause, stands still or walks on, and records again. Hold
// counts what happened meanwhile; Pause leaves out its time, its distance and the way from
// where it began to where the track resumes, at the first fix after Record.
TEST_F(PositionTracerTest, PauseLeavesTheStretchOutHoldCountsIt)
{
    struct Fix {
        double north; // m
        double t; // s
    };
    struct Figures {
        double duration; // s
        double length; // m
    };
    const struct {
        const char* name;
        TracerState state;
        std::vector<Fix> meanwhile;
        Fix back, next; // the first two fixes after Record
        Figures meanwhileLast, atBack, atNext;
        std::size_t points; // recorded in all
    } rows[] = {
        { "pause, standing", PositionTracer::STATUS_PAUSED, { { 130, 100 }, { 131, 200 }, { 130, 300 } }, { 130, 400 },
            { 230, 460 }, { 80, 130 }, { 80, 130 }, { 140, 230 }, 4 },
        { "pause, walking on", PositionTracer::STATUS_PAUSED, { { 230, 140 }, { 330, 200 }, { 430, 260 } },
            { 530, 300 }, { 630, 360 }, { 80, 130 }, { 80, 130 }, { 140, 230 }, 4 },
        { "hold, standing", PositionTracer::STATUS_HOLD, { { 130, 100 }, { 131, 200 }, { 130, 300 } }, { 130, 400 },
            { 230, 460 }, { 300, 130 }, { 400, 130 }, { 460, 230 }, 3 },
        { "hold, walking on", PositionTracer::STATUS_HOLD, { { 230, 140 }, { 330, 200 }, { 430, 260 } }, { 530, 300 },
            { 630, 360 }, { 260, 430 }, { 300, 530 }, { 360, 630 }, 4 },
    };
    for (const auto& r : rows) {
        const roamtrace::test::ScratchDir own;
        PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, own / "track.txt");
        tracer.setMinDistance(50.0);
        EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
        tracer.onEvent(fix(0, 0));
        tracer.onEvent(fix(100, 60));
        tracer.onEvent(fix(130, 80)); // not retained: what the user sees when pressing
        EXPECT_TRUE(tracer.setStatus(r.state));
        for (const Fix& f : r.meanwhile) {
            tracer.onEvent(fix(f.north, f.t));
        }
        EXPECT_DOUBLE_EQ(tracer.current().durationHere, r.meanwhileLast.duration) << r.name;
        EXPECT_NEAR(tracer.current().lengthHere, r.meanwhileLast.length, 0.01) << r.name;
        EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
        tracer.onEvent(fix(r.back.north, r.back.t));
        EXPECT_DOUBLE_EQ(tracer.current().durationHere, r.atBack.duration) << r.name;
        EXPECT_NEAR(tracer.current().lengthHere, r.atBack.length, 0.01) << r.name;
        tracer.onEvent(fix(r.next.north, r.next.t));
        EXPECT_DOUBLE_EQ(tracer.current().durationHere, r.atNext.duration) << r.name;
        EXPECT_NEAR(tracer.current().lengthHere, r.atNext.length, 0.01) << r.name;
        ASSERT_EQ(tracer.track().size(), r.points) << r.name;
        const TrackPoint& last = *tracer.track().trackPointAt(r.points - 1);
        EXPECT_DOUBLE_EQ(last.durationHere, r.atNext.duration) << r.name;
        EXPECT_TRUE(tracer.close());
        // The log says the same, line for line.
        TrackRecord read;
        ASSERT_TRUE(readLogFile(own / "track.txt", read, TrackRecord::OPTION_ENDTRACK)) << r.name;
        ASSERT_EQ(read.size(), r.points) << r.name;
        EXPECT_DOUBLE_EQ(read.trackPointAt(r.points - 1)->durationHere, r.atNext.duration) << r.name;
    }

    // Paused before the first fix: the track starts, at 0, at the first fix after Record.
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    tracer.setMinDistance(50.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_PAUSED));
    tracer.onEvent(fix(0, 0));
    tracer.onEvent(fix(100, 60));
    EXPECT_DOUBLE_EQ(tracer.current().durationHere, 0.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(120, 80));
    ASSERT_EQ(tracer.track().size(), 1U);
    EXPECT_EQ(tracer.track().trackPointAt(0)->durationHere, 0.0);
    EXPECT_EQ(tracer.track().trackPointAt(0)->lengthHere, 0.0);
    tracer.onEvent(fix(220, 140));
    ASSERT_EQ(tracer.track().size(), 2U);
    EXPECT_DOUBLE_EQ(tracer.track().trackPointAt(1)->durationHere, 60.0);
    EXPECT_NEAR(tracer.track().trackPointAt(1)->lengthHere, 100.0, 0.01);
}

TEST_F(PositionTracerTest, ClimbFollowsAltitudeWithHysteresisAndNeverGoesBack)
{
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    tracer.setMinDistance(50.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    struct Step {
        double north; // m; a fix 100 m on is retained, one 20 m on is not
        double alt;
        double climb;
        double descent;
        double reference;
    };
    // The first rise counts once it reaches 10 m; from there on every new height counts at
    // once, a dip of less than 10 m counts nothing, and a turn down counts from the top.
    const Step steps[] = {
        { 0, 100, 0, 0, 100 },
        { 100, 105, 0, 0, 100 },
        { 200, 109, 0, 0, 100 },
        { 300, 111, 11, 0, 111 },
        { 400, 115, 15, 0, 115 },
        { 500, 108, 15, 0, 115 },
        { 520, 130, 15, 0, 115 }, // not retained: nothing counts until a retained fix
        { 540, 90, 15, 0, 115 },
        { 640, 104, 15, 11, 104 },
        { 740, 100, 15, 15, 100 },
    };
    for (const Step& s : steps) {
        tracer.onEvent(fix(s.north, s.north, s.alt));
        EXPECT_DOUBLE_EQ(tracer.current().upwardsHere, s.climb) << s.north;
        EXPECT_DOUBLE_EQ(tracer.current().downwardsHere, s.descent) << s.north;
        EXPECT_DOUBLE_EQ(tracer.getLastReferenceAltitude(), s.reference) << s.north;
    }
    EXPECT_EQ(tracer.track().size(), 8U);
}

TEST_F(PositionTracerTest, UnknownAltitudesNeitherClimbNorDescendAndAreWrittenAsUnknown)
{
    // A receiver that sends RMC alone gives no altitude (-1): the log says so, and the climb
    // starts from the first altitude known, not from 0 m.
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    tracer.setMinDistance(50.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    const double alts[] = { -1, -1, 300, -1, 320 };
    double north = 0;
    for (const double alt : alts) {
        tracer.onEvent(fix(north, north, alt));
        north += 100;
        EXPECT_DOUBLE_EQ(tracer.current().downwardsHere, 0.0) << alt;
    }
    EXPECT_DOUBLE_EQ(tracer.current().upwardsHere, 20.0);
    const std::string written = text(log);
    ASSERT_EQ(lines(log), 5U);
    EXPECT_EQ(written.substr(23, 8), "-00001.0") << "the first line's altitude";
    EXPECT_EQ(written.substr(LINE + 23, 8), "-00001.0");
    EXPECT_EQ(written.substr(2 * LINE + 23, 8), " 00300.0");
}

TEST_F(PositionTracerTest, ContinuesTheLastRecordingOfItsLog)
{
    {
        PositionTracer first(nullptr, PositionTracer::STATUS_OFF, log);
        first.setMinDistance(50.0);
        EXPECT_TRUE(first.setStatus(PositionTracer::STATUS_RECORDING));
        first.onEvent(fix(0, 0));
        first.onEvent(fix(100, 10));
        EXPECT_TRUE(first.setStatus(PositionTracer::STATUS_OFF));
        EXPECT_TRUE(first.setStatus(PositionTracer::STATUS_RECORDING)); // a second recording of 3 points
        for (int i = 0; i < 3; ++i) {
            first.onEvent(fix(1000.0 + 100 * i, 100.0 + 10 * i, 100.0 + 20 * i));
        }
        EXPECT_TRUE(first.close());
    }
    ASSERT_EQ(lines(log), 5U);
    PositionTracer tracer(nullptr, PositionTracer::STATUS_RECORDING, log);
    tracer.setMinDistance(50.0);
    ASSERT_EQ(tracer.track().size(), 3U);
    EXPECT_EQ(tracer.track().trackPointAt(0)->durationHere, 0.0);
    tracer.onEvent(fix(1300, 130, 140));
    ASSERT_EQ(tracer.track().size(), 4U);
    const TrackPoint& p = *tracer.track().trackPointAt(3);
    EXPECT_NEAR(p.durationHere, 30.0, 1e-9);
    EXPECT_NEAR(p.lengthHere, 300.0, 0.2); // positions kept to 1e-6 degrees
    EXPECT_NEAR(p.upwardsHere, 40.0, 0.05); // the log keeps one decimal
    EXPECT_EQ(lines(log), 6U);

    // An empty log gives an empty track and no retained point.
    const fs::path empty = dir / "empty.txt";
    {
        std::FILE* f = std::fopen(empty.c_str(), "w");
        std::fclose(f);
    }
    PositionTracer fresh(nullptr, PositionTracer::STATUS_RECORDING, empty);
    EXPECT_TRUE(fresh.track().empty());
    EXPECT_FALSE(fresh.hasRetainedPoint());
}

TEST_F(PositionTracerTest, OnlyFixesWithStatusOkCountButEveryEventNotifies)
{
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    std::vector<int> order;
    Spy distance;
    distance.id = 1;
    distance.order = &order;
    Spy map;
    map.id = 2;
    map.order = &order;
    Spy idle;
    idle.active = false;
    tracer.addDisplayer(&distance);
    tracer.addDisplayer(&map);
    tracer.addDisplayer(&idle);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(0, 0, 100, SerialGPSConnection::STATUS_GPSLOST));
    EXPECT_TRUE(tracer.track().empty());
    EXPECT_FALSE(tracer.hasRetainedPoint());
    ReceiverEvent status(nullptr, ReceiverEvent::STATUSCHANGED);
    status.status = SerialGPSConnection::STATUS_OK;
    tracer.onEvent(status);
    EXPECT_EQ(tracer.getGPSStatus(), SerialGPSConnection::STATUS_OK);
    EXPECT_EQ(map.bits, (std::vector<int>{ 1, 1 }));
    EXPECT_EQ(order, (std::vector<int>{ 2, 1, 2, 1 })); // last registered first
    EXPECT_TRUE(idle.bits.empty());
    EXPECT_EQ(lines(log), 0U); // opened by Record, to know at once whether it can be written

    // Events of a connection this tracer does not follow are ignored.
    SerialGPSConnection gps(SerialPortOptions{}, nullptr);
    PositionTracer bound(&gps, PositionTracer::STATUS_RECORDING, dir / "other.txt");
    Spy spy;
    bound.addDisplayer(&spy);
    bound.onEvent(fix(0, 0));
    EXPECT_TRUE(spy.bits.empty());
}

TEST_F(PositionTracerTest, NewLogFileClosesTheOldAndEmptiesTheTrack)
{
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(0, 0));
    const fs::path other = dir / "other.txt";
    EXPECT_TRUE(tracer.setLogFileName(other));
    EXPECT_TRUE(tracer.track().empty());
    tracer.onEvent(fix(100, 10));
    EXPECT_EQ(lines(log), 1U);
    EXPECT_EQ(lines(other), 1U);
    // A log that cannot be opened loses no point in memory.
    EXPECT_TRUE(tracer.setLogFileName(dir / "missing" / "log.txt"));
    tracer.onEvent(fix(200, 20));
    EXPECT_EQ(tracer.track().size(), 1U);
}

TEST_F(PositionTracerTest, FailedWritesAreReportedAndWholeLinesOnlyThenRecordingResumes)
{
    for (const bool sync : { true, false }) {
        SCOPED_TRACE(sync ? "a line per point" : "buffered");
        fs::remove(log);
        reports.clear();
        PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
        tracer.setMinDistance(50.0);
        tracer.setSyncEachPoint(sync);
        listen(tracer);
        ASSERT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
        FileSizeLimit limit(3 * LINE + 50); // room for three lines and part of a fourth
        ASSERT_TRUE(limit.ok);
        for (int i = 0; i < 6; ++i) {
            tracer.onEvent(fix(100.0 * i, 10.0 * i));
        }
        if (!sync) {
            EXPECT_FALSE(tracer.close());
        }
        EXPECT_EQ(tracer.track().size(), 6U); // the track in memory keeps every point
        EXPECT_TRUE(tracer.isLogFailing());
        // Three whole lines, never a part of the fourth.
        EXPECT_EQ(fs::file_size(log), 3 * LINE);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports[0], "WriteFailed: cannot write: File too large");
        if (sync) {
            EXPECT_EQ(reports.size(), 3U); // every failed line, for whoever shows them
        }
        // Space returns: the next point is written and that is said.
        limit.lift();
        reports.clear();
        tracer.onEvent(fix(700, 70));
        EXPECT_TRUE(tracer.close());
        EXPECT_FALSE(tracer.isLogFailing());
        EXPECT_EQ(reports, std::vector<std::string>{ "WriteResumed: written again" });
        EXPECT_EQ(fs::file_size(log), 4 * LINE);
        TrackRecord read;
        EXPECT_TRUE(readLogFile(log, read, TrackRecord::OPTION_SEPARATETRACK));
        EXPECT_EQ(read.size(), 4U);
    }
}

TEST_F(PositionTracerTest, RecordOnALogThatCannotBeOpenedSaysSoAndDoesNotRecord)
{
    log = dir / "missing" / "track.txt";
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    listen(tracer);
    EXPECT_FALSE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    EXPECT_EQ(tracer.getStatus(), PositionTracer::STATUS_OFF);
    EXPECT_EQ(reports, std::vector<std::string>{ "WriteFailed: cannot open for appending: No such file or directory" });
    tracer.onEvent(fix(0, 0));
    tracer.onEvent(fix(100, 10));
    EXPECT_TRUE(tracer.track().empty()); // no pretended recording
    // Once the directory exists, Record works.
    fs::create_directories(log.parent_path());
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.onEvent(fix(200, 20));
    EXPECT_EQ(lines(log), 1U);
}

TEST_F(PositionTracerTest, TornLastLineIsCutBeforeANewRecording)
{
    // Two recordings of two points each as the tracer writes them.
    std::string whole;
    {
        PositionTracer first(nullptr, PositionTracer::STATUS_OFF, log);
        first.setMinDistance(50.0);
        for (int r = 0; r < 2; ++r) {
            EXPECT_TRUE(first.setStatus(PositionTracer::STATUS_RECORDING));
            first.onEvent(fix(1000.0 * r, 100.0 * r));
            first.onEvent(fix(1000.0 * r + 100, 100.0 * r + 10));
            EXPECT_TRUE(first.setStatus(PositionTracer::STATUS_OFF));
        }
        ASSERT_TRUE(first.close());
        whole = text(log);
        ASSERT_EQ(whole.size(), 4 * LINE);
    }
    const std::string next = whole.substr(0, LINE); // a line the disk did not take whole
    for (const std::string& torn : { next.substr(0, 1), next.substr(0, 50), next.substr(0, LINE - 2),
             next.substr(0, 59), std::string(300, '\0') }) {
        SCOPED_TRACE(torn.size());
        std::ofstream(log, std::ios::binary | std::ios::trunc) << whole << torn;
        reports.clear();
        PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
        tracer.setMinDistance(50.0);
        listen(tracer);
        ASSERT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
        EXPECT_EQ(reports,
            std::vector<std::string>{ "TornLineCut: its last line had no line feed (cut while written): " +
                std::to_string(torn.size()) + " bytes removed" });
        tracer.onEvent(fix(5000, 500));
        tracer.onEvent(fix(5100, 510));
        ASSERT_TRUE(tracer.close());
        // Every old whole line, then the new recording from its start.
        const std::string after = text(log);
        ASSERT_EQ(after.size(), 6 * LINE);
        EXPECT_EQ(after.substr(0, 4 * LINE), whole);
        TrackRecord read;
        ASSERT_TRUE(readLogFile(log, read, TrackRecord::OPTION_SEPARATETRACK));
        const auto tracks = read.makeSplitTracks();
        ASSERT_EQ(tracks.size(), 3U);
        EXPECT_EQ(tracks[2].size(), 2U);
        EXPECT_EQ(tracks[2].trackPointAt(0)->durationHere, 0.0);
    }
    // A log that ends in its line feed is left as it is, without a word.
    reports.clear();
    {
        PositionTracer clean(nullptr, PositionTracer::STATUS_OFF, log);
        listen(clean);
        ASSERT_TRUE(clean.setStatus(PositionTracer::STATUS_RECORDING));
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(fs::file_size(log), 6 * LINE);
    }

    // A whole last line without its line feed (a file edited by hand) gets one and is kept;
    // so does a whole point line after point lines.
    for (const std::string& before :
        { whole, std::string(" 48.000000, 011.000000, 00100.0, 32U, 000000.00, 0000000.00\n") }) {
        const std::string last = before.substr(0, before.find('\n'));
        std::ofstream(log, std::ios::binary | std::ios::trunc) << before << last;
        reports.clear();
        PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
        listen(tracer);
        ASSERT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
        EXPECT_EQ(reports,
            std::vector<std::string>{ "LastLineCompleted: its last line had no line feed but was whole: "
                                      "line feed added, line kept" });
        ASSERT_TRUE(tracer.close());
        EXPECT_EQ(text(log), before + last + "\n");
    }
}

TEST_F(PositionTracerTest, OneRecordingWritesALogAtATimeAndReadersAreNotKept)
{
    PositionTracer first(nullptr, PositionTracer::STATUS_OFF, log);
    first.setMinDistance(0.0);
    ASSERT_TRUE(first.setStatus(PositionTracer::STATUS_RECORDING));
    first.onEvent(fix(0, 0));

    // A second recording into the same log (another tracer, as another program would be) is
    // refused with the holder's process, and records nothing.
    PositionTracer second(nullptr, PositionTracer::STATUS_OFF, log);
    listen(second);
    EXPECT_FALSE(second.setStatus(PositionTracer::STATUS_RECORDING));
    EXPECT_TRUE(second.isLogBusy());
    EXPECT_EQ(second.getStatus(), PositionTracer::STATUS_OFF);
    EXPECT_EQ(reports,
        std::vector<std::string>{ "LogBusy: " + log.string() + " is being written by another RoamTrace (pid " +
            std::to_string(::getpid()) + ")" });
    second.onEvent(fix(100, 10));

    // Recording from the start (the settings' state): said once, not once per point.
    reports.clear();
    {
        PositionTracer resumed(nullptr, PositionTracer::STATUS_RECORDING, log);
        resumed.setMinDistance(0.0);
        listen(resumed);
        for (int i = 0; i < 3; ++i) {
            resumed.onEvent(fix(100.0 * i, 10.0 * i));
        }
        EXPECT_EQ(reports.size(), 1U);
        EXPECT_EQ(resumed.track().size(), 3U); // kept in memory
    }

    // Readers take no lock: the log reads while it is being written.
    TrackRecord read;
    ASSERT_TRUE(readLogFile(log, read, TrackRecord::OPTION_SEPARATETRACK));
    EXPECT_EQ(read.size(), 1U);

    // Once the first recording closes its log, the second may write it.
    first.onEvent(fix(200, 20));
    ASSERT_TRUE(first.close());
    reports.clear();
    ASSERT_TRUE(second.setStatus(PositionTracer::STATUS_RECORDING));
    EXPECT_FALSE(second.isLogBusy());
    second.onEvent(fix(300, 30));
    ASSERT_TRUE(second.close());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(lines(log), 3U);
}

// What the lock call of a file system that refuses locks fails with.
int gLockError = 0;

TEST_F(PositionTracerTest, ALogThatCannotBeLockedIsRecordedAndSaidOnceUnlessAnotherHoldsIt)
{
    struct Case {
        int error;
        bool records;
        std::string report;
    };
    const Case cases[] = {
        // Some network file systems: the recording goes on, the user knows it is unguarded.
        { ENOLCK, true,
            "NotLocked: cannot be locked against a second recording (No locks available): recorded all the same" },
        { EINVAL, true,
            "NotLocked: cannot be locked against a second recording (Invalid argument): recorded all the same" },
        // Held by another recording: not written, as before.
        { EWOULDBLOCK, false, "LogBusy: " + log.string() + " is being written by another RoamTrace" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        fs::remove(log);
        reports.clear();
        gLockError = c.error;
        PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
        tracer.setMinDistance(0.0);
        tracer.setLockCallForTest([](int, int) {
            errno = gLockError;
            return -1;
        });
        listen(tracer);
        EXPECT_EQ(tracer.setStatus(PositionTracer::STATUS_RECORDING), c.records);
        for (int i = 0; i < 3; ++i) {
            tracer.onEvent(fix(100.0 * i, 10.0 * i));
        }
        EXPECT_TRUE(tracer.close());
        EXPECT_EQ(reports, std::vector<std::string>{ c.report }); // once, not once per point
        EXPECT_EQ(lines(log), c.records ? 3U : 0U);
    }
}

TEST_F(PositionTracerTest, WithoutMinimumDistanceEveryFixIsKeptOncePerTime)
{
    // Started recording with no earlier point, as the logger and the converter run it: the
    // first fix, fixes standing still and a repeated time.
    PositionTracer tracer(nullptr, PositionTracer::STATUS_RECORDING, log);
    tracer.setMinDistance(0.0);
    const double norths[] = { 0, 0, 0, 5, 5 };
    const double times[] = { 0, 1, 1, 2, 3 };
    for (int i = 0; i < 5; ++i)
        tracer.onEvent(fix(norths[i], times[i]));
    ASSERT_EQ(tracer.track().size(), 4U);
    EXPECT_EQ(lines(log), 4U);
    EXPECT_EQ(tracer.track().trackPointAt(0)->durationHere, 0.0);
    EXPECT_DOUBLE_EQ(tracer.track().trackPointAt(3)->durationHere, 3.0);
    EXPECT_NEAR(tracer.track().trackPointAt(3)->lengthHere, 5.0, 1e-3);

    // A fix without a position is no point of the track.
    ReceiverEvent noPosition = fix(10, 4);
    noPosition.point.lat = GeoPoint::dummyAng;
    tracer.onEvent(noPosition);
    EXPECT_EQ(tracer.track().size(), 4U);

    // A positive distance keeps its rule: the first fix of a tracer started recording only
    // starts the segment.
    PositionTracer spaced(nullptr, PositionTracer::STATUS_RECORDING, dir / "spaced.txt");
    spaced.setMinDistance(5.0);
    for (int i = 0; i < 5; ++i)
        spaced.onEvent(fix(norths[i] * 2, times[i]));
    EXPECT_EQ(spaced.track().size(), 1U);
}

TEST_F(PositionTracerTest, TimeGoingBackStartsANewTrack)
{
    // The receiver restarts (or another port is chosen) and its time goes back 29 s, 375 m
    // away: a new track starts there, with no negative duration or speed.
    for (double minDistance : { 0.0, 50.0 }) {
        const fs::path file = dir / ("log" + std::to_string(static_cast<int>(minDistance)) + ".txt");
        PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, file);
        tracer.setMinDistance(minDistance);
        EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
        tracer.onEvent(fix(0, 100));
        tracer.onEvent(fix(100, 129));
        tracer.onEvent(fix(475, 100));
        ASSERT_EQ(tracer.track().size(), 3U) << minDistance;
        const TrackPoint& restart = *tracer.track().trackPointAt(2);
        EXPECT_EQ(restart.durationHere, 0.0);
        EXPECT_EQ(restart.lengthHere, 0.0);
        EXPECT_GE(tracer.current().avgSpeed, 0.0);
        tracer.onEvent(fix(575, 110));
        ASSERT_EQ(tracer.track().size(), 4U) << minDistance;
        EXPECT_DOUBLE_EQ(tracer.track().trackPointAt(3)->durationHere, 10.0);
        EXPECT_GT(tracer.track().trackPointAt(3)->avgSpeed, 0.0);
        EXPECT_TRUE(tracer.close());

        // Read back as separate recordings: two tracks.
        TrackRecord all;
        ASSERT_TRUE(readLogFile(file, all, TrackRecord::OPTION_SEPARATETRACK));
        EXPECT_EQ(all.makeSplitTracks().size(), 2U) << minDistance;
    }

    // Back while on hold: recording again starts the new track with its first fix.
    PositionTracer held(nullptr, PositionTracer::STATUS_OFF, dir / "held.txt");
    held.setMinDistance(50.0);
    EXPECT_TRUE(held.setStatus(PositionTracer::STATUS_RECORDING));
    held.onEvent(fix(0, 100));
    EXPECT_TRUE(held.setStatus(PositionTracer::STATUS_HOLD));
    held.onEvent(fix(500, 50));
    EXPECT_TRUE(held.setStatus(PositionTracer::STATUS_RECORDING));
    held.onEvent(fix(520, 60));
    ASSERT_EQ(held.track().size(), 2U);
    EXPECT_EQ(held.track().trackPointAt(1)->durationHere, 0.0);
}

} // namespace
} // namespace roamtrace::gpsutils
