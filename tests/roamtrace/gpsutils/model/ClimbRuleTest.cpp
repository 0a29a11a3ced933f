#include "roamtrace/gpsutils/model/ClimbRule.h"

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

// The point k of a walk north, 100 m and 60 s a step, at altitude alt (m).
MeasuredPoint step(int k, double alt)
{
    MeasuredPoint p;
    p.lat = 48.0 + 0.0009 * k;
    p.lon = 11.0;
    p.altSeaLevel = alt;
    p.date = 140305;
    p.time = 120000 + k * 100;
    p.speed = 6.0;
    return p;
}

struct Climbed {
    double up = 0.0;
    double down = 0.0;
};

Climbed byTracer(const std::vector<double>& alts)
{
    const roamtrace::test::ScratchDir dir;
    const fs::path log = dir / "track.txt";
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, log);
    tracer.setMinDistance(50.0);
    EXPECT_TRUE(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    for (std::size_t k = 0; k < alts.size(); ++k) {
        ReceiverEvent e(nullptr, ReceiverEvent::NEWPOINT);
        e.status = SerialGPSConnection::STATUS_OK;
        e.point = step(static_cast<int>(k), alts[k]);
        tracer.onEvent(e);
    }
    EXPECT_EQ(tracer.track().size(), alts.size());
    for (std::size_t k = 1; k < tracer.track().size(); ++k) {
        const TrackPoint& before = *tracer.track().trackPointAt(k - 1);
        const TrackPoint& here = *tracer.track().trackPointAt(k);
        EXPECT_GE(here.upwardsHere, before.upwardsHere) << "climb went back at " << k;
        EXPECT_GE(here.downwardsHere, before.downwardsHere) << "descent went back at " << k;
    }
    const TrackPoint& last = *tracer.track().trackPointAt(tracer.track().size() - 1);
    const Climbed c{ last.upwardsHere, last.downwardsHere };
    EXPECT_TRUE(tracer.close());
    return c;
}

Climbed byStatistics(const std::vector<double>& alts)
{
    TrackStatistics stats;
    stats.beginTrack();
    for (std::size_t k = 0; k < alts.size(); ++k) {
        stats.addPoint(step(static_cast<int>(k), alts[k]));
    }
    stats.finish();
    return { stats.all().climb, stats.all().descent };
}

Climbed byRecord(const std::vector<double>& alts)
{
    TrackRecord track;
    for (std::size_t k = 0; k < alts.size(); ++k) {
        TrackPoint& p = track.addTrackPoint();
        static_cast<MeasuredPoint&>(p) = step(static_cast<int>(k), alts[k]);
    }
    track.makeOneTrack();
    const TrackPoint& last = *track.trackPointAt(track.size() - 1);
    return { last.upwardsHere, last.downwardsHere };
}

// The three places that count climb and descent, side by side, with one rule: the tracer and
// the statistics count a first change or a turn of the hysteresis or more, a track record
// recomputing its points only more; a climb or descent that goes on counts at once.
TEST(ClimbRuleTest, TracerStatisticsAndRecordSideBySide)
{
    const struct {
        std::vector<double> alts; // m
        Climbed tracer, statistics, record;
    } rows[] = {
        { { 100, 110, 100 }, { 10, 10 }, { 10, 10 }, { 0, 0 } },
        { { 100, 109, 100 }, { 0, 0 }, { 0, 0 }, { 0, 0 } },
        { { 100, 111, 100 }, { 11, 11 }, { 11, 11 }, { 11, 11 } },
        { { 100, 90, 100 }, { 10, 10 }, { 10, 10 }, { 0, 0 } },
        { { 100, 105, 110, 115 }, { 15, 0 }, { 15, 0 }, { 15, 0 } },
        { { 100, 100.5, 99.5, 100, 100.5 }, { 0, 0 }, { 0, 0 }, { 0, 0 } },
        // Up to a top a little above the last counted height, then down: the top counts, and
        // the descent is measured from it.
        { { 1034, 1045, 1087.4, 1094.2, 1090, 1087.4, 1080 }, { 60.2, 14.2 }, { 60.2, 14.2 }, { 60.2, 14.2 } },
        // Dips smaller than the hysteresis on the way up cost nothing and add nothing.
        { { 100, 112, 108, 115, 111, 119 }, { 19, 0 }, { 19, 0 }, { 19, 0 } },
    };
    for (const auto& r : rows) {
        const std::string name = ::testing::PrintToString(r.alts);
        const Climbed t = byTracer(r.alts);
        const Climbed s = byStatistics(r.alts);
        const Climbed c = byRecord(r.alts);
        EXPECT_NEAR(t.up, r.tracer.up, 1e-9) << "tracer " << name;
        EXPECT_NEAR(t.down, r.tracer.down, 1e-9) << "tracer " << name;
        EXPECT_NEAR(s.up, r.statistics.up, 1e-9) << "statistics " << name;
        EXPECT_NEAR(s.down, r.statistics.down, 1e-9) << "statistics " << name;
        EXPECT_NEAR(c.up, r.record.up, 1e-9) << "record " << name;
        EXPECT_NEAR(c.down, r.record.down, 1e-9) << "record " << name;
    }
    EXPECT_TRUE(ClimbRule::counts(-ClimbRule::HYSTERESIS, ClimbRule::Comparison::AtLeast));
    EXPECT_FALSE(ClimbRule::counts(-ClimbRule::HYSTERESIS, ClimbRule::Comparison::MoreThan));
}

} // namespace
} // namespace roamtrace::gpsutils
