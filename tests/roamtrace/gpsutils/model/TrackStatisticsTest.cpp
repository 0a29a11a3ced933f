#include "MeasuredPointAt.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/model/TrackStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

// The chord between two points 0.001 degrees apart on one meridian, on the system's sphere.
double chord()
{
    return 2.0 * GeoPoint::ER * std::sin(0.0005 * std::numbers::pi / 180.0);
}

using test::at;

// Three tracks with answers worked out by hand:
// 1. 11 timed points 10 s apart going north 0.001 degrees a step, standing still for two
//    steps; the receiver's speeds; altitudes that climb 38 m and descend 38 m through the
//    10 m hysteresis.
// 2. 3 timed points 5 s apart without the receiver's speed or altitude.
// 3. 2 points without time (a route), one step.
TrackStatistics generated()
{
    TrackStatistics stats;
    const double steps[] = { 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 8 };
    const double alts[] = { 100, 105, 112, 108, 95, 100, 120, 121, 119, 100, 100 };
    const double speeds[] = { 0, 40, 40, 55.5, 40, 40, 40, 40, 0, 0, 40 };
    stats.beginTrack();
    for (int i = 0; i < 11; ++i) {
        stats.addPoint(at(0.001 * steps[i], 0.0, alts[i], 10 * i, speeds[i]));
    }
    stats.beginTrack();
    for (int i = 0; i < 3; ++i) {
        stats.addPoint(at(10.0 + 0.001 * i, 0.0, -1.0, 3600 + 5 * i, -1.0));
    }
    stats.beginTrack();
    stats.addPoint(GeoPoint(20.0, 0.0, -1.0));
    stats.addPoint(GeoPoint(20.001, 0.0, -1.0));
    stats.finish();
    return stats;
}

TEST(TrackStatisticsTest, GeneratedTrackWithKnownAnswers)
{
    const TrackStatistics stats = generated();
    const double c = chord();
    ASSERT_EQ(stats.tracks().size(), 3u);

    const TrackStatistics::Summary& t1 = stats.tracks()[0];
    EXPECT_EQ(t1.points, 11u);
    EXPECT_TRUE(t1.hasTime && t1.hasAltitude && t1.hasSpeed);
    EXPECT_DOUBLE_EQ(t1.totalTime, 100.0);
    EXPECT_DOUBLE_EQ(t1.movingTime, 80.0); // the two steps standing still are not moving
    EXPECT_NEAR(t1.distance, 8 * c, 1e-6);
    // The receiver's speeds at the ends of the eight moving steps, 10 s each.
    const double t1Moving = (6 * 40 + 55.5 + 40) * 10 / 3.6; // m
    EXPECT_NEAR(t1.movingDistance, t1Moving, 1e-9);
    EXPECT_NEAR(t1.averageSpeed(), 3.6 * t1Moving / 100.0, 1e-9);
    EXPECT_NEAR(t1.movingAverageSpeed(), 3.6 * t1Moving / 80.0, 1e-9);
    EXPECT_DOUBLE_EQ(t1.maxSpeed, 55.5); // the receiver's
    EXPECT_DOUBLE_EQ(t1.minAltitude, 95.0);
    EXPECT_DOUBLE_EQ(t1.maxAltitude, 121.0);
    // +12 at 112, +25 at 120 and +1 on to the top at 121; the 5 m start, the 4 m dip from 112
    // and the 5 and 2 m turns do not count.
    EXPECT_DOUBLE_EQ(t1.climb, 38.0);
    EXPECT_DOUBLE_EQ(t1.descent, 38.0); // -17 from 112 to 95, -21 from the top to 100

    const TrackStatistics::Summary& t2 = stats.tracks()[1];
    EXPECT_DOUBLE_EQ(t2.totalTime, 10.0);
    EXPECT_DOUBLE_EQ(t2.movingTime, 10.0);
    EXPECT_NEAR(t2.maxSpeed, 3.6 * c / 5.0, 1e-9); // from the steps: no receiver speed
    EXPECT_FALSE(t2.hasAltitude);

    const TrackStatistics::Summary& t3 = stats.tracks()[2];
    EXPECT_FALSE(t3.hasTime);
    EXPECT_FALSE(t3.hasSpeed);
    EXPECT_NEAR(t3.distance, c, 1e-6);

    const TrackStatistics::Summary& all = stats.all();
    EXPECT_EQ(all.points, 16u);
    EXPECT_EQ(all.tracks, 3u);
    EXPECT_DOUBLE_EQ(all.totalTime, 110.0);
    EXPECT_DOUBLE_EQ(all.movingTime, 90.0);
    EXPECT_NEAR(all.distance, 11 * c, 1e-6);
    // Track 2's two steps by their positions; the untimed route is left out.
    EXPECT_NEAR(all.averageSpeed(), 3.6 * (t1Moving + 2 * c) / 110.0, 1e-9);
    EXPECT_NEAR(all.movingAverageSpeed(), 3.6 * (t1Moving + 2 * c) / 90.0, 1e-9);
    EXPECT_NEAR(all.maxSpeed, 3.6 * c / 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(all.minAltitude, 95.0);
    EXPECT_DOUBLE_EQ(all.maxAltitude, 121.0);
    EXPECT_DOUBLE_EQ(all.climb, 38.0);
    EXPECT_DOUBLE_EQ(all.descent, 38.0);
    EXPECT_EQ(all.startMs, at(0, 0, 0, 0, 0).measureTime.time_since_epoch().count());
}

// A walk at 6 km/h, one point a second, north along a meridian; the maximum speed must stay a
// walker's whatever one bad fix does, and a car's real acceleration must still count.
TEST(TrackStatisticsTest, MaximumSpeedIgnoresSingleStepSpikes)
{
    const double metresPerDegree = GeoPoint::ER * std::numbers::pi / 180.0;
    struct Case {
        const char* what;
        int jumpAt; // index of a point displaced 1145 m east, or -1
        double receiverSpike; // km/h reported by the receiver at point 300, or 0
        bool receiverSpeeds; // the points carry the receiver's speed
        double accelerate; // m/s², a car speeding up from rest to 30 m/s instead of the walk
        double expectedMax; // km/h
        double tolerance;
        double movingTime; // s, of the walk
    };
    const Case cases[] = {
        // The jump's two steps are not moving by their positions; with the receiver's speed
        // only the step to the jump is, where the spike leaves the step without a speed.
        { "one position jump, no receiver speed", 300, 0, false, 0, 6.0, 0.1, 597 },
        { "one position jump and the receiver's spike", 300, 4121, true, 0, 6.0, 0.1, 598 },
        { "a jump on the second point", 1, 0, false, 0, 6.0, 0.1, 597 },
        { "a car at 2.5 m/s², steps", -1, 0, false, 2.5, 108.0, 0.5, 0 },
        { "a car at 2.5 m/s², receiver", -1, 0, true, 2.5, 108.0, 0.5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackStatistics stats;
        const double a = c.accelerate;
        const double tTop = a > 0 ? 30.0 / a : 0.0; // s, when the car reaches 30 m/s
        for (int i = 0; i < 600; ++i) {
            const double t = i;
            const double v = a == 0 ? 6.0 / 3.6 : std::min(30.0, a * t); // m/s
            const double north = a == 0 ? v * t : t < tTop ? a * t * t / 2 : 15.0 * tTop + 30.0 * (t - tTop); // m
            const double east = i == c.jumpAt ? 1145.0 : 0.0;
            const double speed =
                !c.receiverSpeeds ? -1.0 : (i == 300 && c.receiverSpike > 0 ? c.receiverSpike : 3.6 * v);
            stats.addPoint(at(north / metresPerDegree, east / metresPerDegree, 100.0, i, speed));
        }
        stats.finish();
        const TrackStatistics::Summary& s = stats.all();
        EXPECT_NEAR(s.maxSpeed, c.expectedMax, c.tolerance);
        EXPECT_LE(s.movingAverageSpeed(), s.maxSpeed);
        if (c.accelerate == 0) {
            EXPECT_NEAR(s.movingAverageSpeed(), 6.0, 0.01); // the walk's, whatever the jump
            EXPECT_NEAR(s.movingTime, c.movingTime, 1e-9);
        }
    }
}

// Which steps are moving: the receiver's speed when it has one, and the positions' motion
// too. Each case is a track north along a meridian; the averages never exceed the maximum.
TEST(TrackStatisticsTest, MovingStepsByTheReceiversSpeedAndThePositions)
{
    const double metresPerDegree = GeoPoint::ER * std::numbers::pi / 180.0;
    struct Fix {
        double north; // m
        double east; // m
        int second;
        double speed; // km/h, -1 without
    };
    struct Case {
        const char* what;
        std::vector<Fix> fixes;
        double movingTime; // s
        double movingAverage; // km/h
        double average; // km/h
        double maxSpeed; // km/h
    };
    std::vector<Fix> wander, wanderWithoutSpeed, lunch, oneFixWithoutSpeed;
    for (int i = 0; i < 121; ++i) {
        // A receiver at rest whose positions wander 1.5 m east and back each second (5.4 km/h).
        wander.push_back({ 0.0, 1.5 * (i % 2), i, 0.1 * (i % 2) });
        wanderWithoutSpeed.push_back({ 0.0, 1.5 * (i % 2), i, -1.0 });
        // A walk at 5 km/h, one fix a second; one fix has no speed, after a step of 7 km/h.
        const double ahead = i == 60 ? 7.0 / 3.6 - 5.0 / 3.6 : 0.0;
        oneFixWithoutSpeed.push_back({ 5.0 / 3.6 * i + ahead, 0.0, i, i == 60 ? -1.0 : 5.0 });
    }
    // A log of points kept every 50 m (36 s at 5 km/h), with a stop of 10 minutes between two.
    for (int i = 0; i < 11; ++i) {
        lunch.push_back({ 50.0 * i, 0.0, 36 * i + (i > 5 ? 600 : 0), 5.0 });
    }
    const Case cases[] = {
        { "standing, the positions wander", wander, 0.0, 0.0, 0.0, 0.1 },
        // Without the receiver's speed the wander cannot be told from a walk.
        { "standing, no receiver speed", wanderWithoutSpeed, 120.0, 5.4, 5.4, 5.4 },
        { "a stop inside one step of a log", lunch, 324.0, 5.0, 5.0 * 324.0 / 960.0, 5.0 },
        // The step to the fix without speed by its positions (7 km/h), the next by the
        // receiver (5 km/h, though its positions say 3).
        { "one fix without the receiver's speed", oneFixWithoutSpeed, 120.0, (119 * 5.0 + 7.0) / 120.0,
            (119 * 5.0 + 7.0) / 120.0, 7.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackStatistics stats;
        for (const Fix& f : c.fixes) {
            stats.addPoint(at(f.north / metresPerDegree, f.east / metresPerDegree, 100.0, f.second, f.speed));
        }
        const TrackStatistics::Summary running = stats.sofar();
        stats.finish();
        for (const TrackStatistics::Summary& s : { running, stats.all() }) {
            EXPECT_NEAR(s.movingTime, c.movingTime, 1e-9);
            EXPECT_NEAR(s.movingAverageSpeed(), c.movingAverage, 1e-3);
            EXPECT_NEAR(s.averageSpeed(), c.average, 1e-3);
            EXPECT_NEAR(s.maxSpeed, c.maxSpeed, 1e-3);
            EXPECT_LE(s.averageSpeed(), s.movingAverageSpeed());
            EXPECT_LE(s.movingAverageSpeed(), s.maxSpeed);
        }
    }
}

// The running figures of an open track agree with those of the finished one.
TEST(TrackStatisticsTest, SofarAgreesWithTheFinishedTrack)
{
    TrackStatistics stats;
    for (int i = 0; i < 20; ++i) {
        stats.addPoint(at(0.0001 * i, 0.0, 100.0, 2 * i, -1.0));
    }
    const TrackStatistics::Summary running = stats.sofar();
    stats.finish();
    EXPECT_DOUBLE_EQ(running.movingAverageSpeed(), stats.all().movingAverageSpeed());
    EXPECT_DOUBLE_EQ(running.averageSpeed(), stats.all().averageSpeed());
    EXPECT_DOUBLE_EQ(running.maxSpeed, stats.all().maxSpeed);
    EXPECT_EQ(running.points, 20u);
}

// At 10 Hz the steps are 0.9 s (nine tenths) and the last, shorter one ends the track: a walk
// at 1 m/s for 2.4 s is all moving, at 3.6 km/h, while open as when finished.
TEST(TrackStatisticsTest, StepsOfAtLeastASecondAndTheLastShorterOne)
{
    const double metresPerDegree = GeoPoint::ER * std::numbers::pi / 180.0;
    TrackStatistics stats;
    for (int i = 0; i <= 24; ++i) {
        MeasuredPoint p = at(0.1 * i / metresPerDegree, 0.0, 100.0, 0, 3.6);
        p.time += 0.1 * i;
        p.computeTime();
        stats.addPoint(p);
    }
    const TrackStatistics::Summary running = stats.sofar();
    stats.finish();
    for (const TrackStatistics::Summary& s : { running, stats.all() }) {
        EXPECT_NEAR(s.totalTime, 2.4, 1e-9);
        EXPECT_NEAR(s.movingTime, 2.4, 1e-9);
        EXPECT_NEAR(s.distance, 2.4, 1e-6);
        EXPECT_NEAR(s.movingAverageSpeed(), 3.6, 1e-5);
        EXPECT_DOUBLE_EQ(s.maxSpeed, 3.6);
    }
}

TEST(TrackStatisticsTest, TextAndJson)
{
    const TrackStatistics stats = generated();
    const std::string text = stats.text(UnitSystem::metric());
    EXPECT_NE(text.find("Track 1: 11 points, from 2023-01-01 12:00:00 UTC\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Total time             0:01:40\n  Moving time            0:01:20\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  Climb                  38.0 m\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Track 3: 2 points\n  Total time             not known\n"), std::string::npos) << text;
    EXPECT_NE(text.find("All 3 tracks: 16 points"), std::string::npos) << text;
    const std::string json = stats.json();
    EXPECT_EQ(
        json.rfind("{\"tracks\":[{\"points\":11,\"start\":\"2023-01-01T12:00:00Z\",\"totalTime_s\":100.000,", 0), 0u)
        << json;
    EXPECT_NE(json.find("{\"points\":2,\"start\":null,\"totalTime_s\":null,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"all\":{\"points\":16,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"climb_m\":38.000,\"descent_m\":38.000}}\n"), std::string::npos) << json;

    TrackStatistics empty;
    empty.finish();
    EXPECT_TRUE(empty.tracks().empty());
    EXPECT_NE(empty.text(UnitSystem::metric()).find("Track: 0 points"), std::string::npos);
}

// Each figure of the text in other units is the metric figure converted: the same rows in the
// same order, numbers within the rounding of their last decimal.
TEST(TrackStatisticsTest, TextInOtherUnitsIsTheMetricTextConverted)
{
    const TrackStatistics stats = generated();
    const auto figures = [](const std::string& text) {
        std::vector<std::pair<std::string, double>> rows; // label and value, in the text's order
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.size() < 26 || line.compare(0, 2, "  ") != 0 || line.find(':') != std::string::npos)
                continue; // titles and times
            const std::string value = line.substr(25);
            if (value == "not known")
                continue;
            rows.emplace_back(line.substr(2, 22) + value.substr(value.find(' ')), std::stod(value));
        }
        return rows;
    };
    const auto metric = figures(stats.text(UnitSystem::metric()));
    ASSERT_GT(metric.size(), 10u);
    struct Row {
        int units;
        const char* distance;
        double perKm;
        const char* speed;
        double perKmh;
        const char* height;
        double perMetre;
    };
    for (const Row& row : { Row{ UnitSystem::IMPERIAL, " mi", 1 / 1.609344, " mph", 1 / 1.609344, " ft", 1 / 0.3048 },
             Row{ UnitSystem::NAUTICAL, " Nm", 1 / 1.852, " Kt", 1 / 1.852, " m", 1.0 } }) {
        const auto other = figures(stats.text(UnitSystem::of(row.units)));
        ASSERT_EQ(other.size(), metric.size());
        for (std::size_t i = 0; i < metric.size(); ++i) {
            const std::string& label = metric[i].first;
            SCOPED_TRACE(label);
            const auto ends = [&](const char* unit) { return label.ends_with(unit); };
            const double factor = ends(" km") ? row.perKm : ends(" km/h") ? row.perKmh : row.perMetre;
            const char* unit = ends(" km") ? row.distance : ends(" km/h") ? row.speed : row.height;
            EXPECT_TRUE(other[i].first.ends_with(unit)) << other[i].first;
            const double tolerance = ends(" km") ? 0.0005 + 0.0005 * factor : 0.05 + 0.05 * factor;
            EXPECT_NEAR(other[i].second, metric[i].second * factor, tolerance);
        }
    }
}

} // namespace
} // namespace roamtrace::gpsutils
