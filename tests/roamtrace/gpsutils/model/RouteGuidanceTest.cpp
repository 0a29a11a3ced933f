#include "roamtrace/gpsutils/model/RouteGuidance.h"

#include "tests/support/RouteNmea.h"
#include "tests/support/ScratchDir.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using Change = RouteGuidance::Change;
using State = RouteGuidance::State;
using testing::RoutePoint;
using testing::WalkFix;

void follow(RouteGuidance& guidance, const std::vector<RoutePoint>& route)
{
    guidance.line().clear();
    for (const RoutePoint& p : route)
        guidance.line().append(p.lat, p.lon, p.alt);
    guidance.line().finish();
    guidance.restart();
}

// The walk made NMEA and read back as a receiver's fixes.
std::vector<MeasuredPoint> throughNmea(const std::vector<WalkFix>& walk)
{
    test::ScratchDir dir("route");
    testing::writeText(dir / "walk.nmea", testing::walkNmea(walk));
    return testing::readNmeaFixes(dir / "walk.nmea");
}

// There and back and there again: a planned day of more than 10 km on the demo outing's track.
std::vector<RoutePoint> longRoute()
{
    std::vector<RoutePoint> out = testing::demoOutingRoute();
    std::vector<RoutePoint> route = out;
    route.insert(route.end(), out.rbegin() + 1, out.rend());
    route.insert(route.end(), out.begin() + 1, out.end());
    return route;
}

TEST(RouteGuidanceTest, DetourRaisesTheAlarmWithinThreeFixesAndEndsWhereItRejoins)
{
    const std::vector<RoutePoint> route = testing::demoOutingRoute();
    ASSERT_GT(route.size(), 100u);
    // A 60 m detour to the right over 300 m of the walk up the valley: 100 m out, 100 m
    // away, 100 m back.
    const auto detour = [](double s) {
        if (s < 300 || s > 600)
            return 0.0;
        if (s < 400)
            return 0.6 * (s - 300);
        return s < 500 ? 60.0 : 0.6 * (600 - s);
    };
    const std::vector<MeasuredPoint> fixes = throughNmea(testing::walk(route, 4.5, detour));
    ASSERT_GT(fixes.size(), 1000u);

    RouteGuidance guidance;
    follow(guidance, route);
    int firstBeyond = -1, raised = -1, ended = -1, raisedCount = 0;
    double most = 0, doneAtEnd = 0;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const RouteGuidance::Guidance& g = guidance.update(fixes[i]);
        most = std::max(most, g.offRoute);
        if (firstBeyond < 0 && g.offRoute > 50.0)
            firstBeyond = static_cast<int>(i);
        if (g.change == Change::OffRoute) {
            raised = static_cast<int>(i);
            ++raisedCount;
            EXPECT_TRUE(g.sound);
            // The way back is to the left of the walk up the valley's direction (55°).
            EXPECT_GT(std::fabs(std::remainder(g.bearingBack - fixes[i].heading, 360.0)), 45.0);
        }
        if (g.change == Change::BackOnRoute) {
            ended = static_cast<int>(i);
            EXPECT_LT(g.offRoute, 40.0);
            // Placed where it rejoined, about 540 m along.
            EXPECT_NEAR(g.done, 540.0, 20.0);
        }
        doneAtEnd = g.done;
    }
    EXPECT_GT(most, 58.0);
    ASSERT_GE(firstBeyond, 0);
    EXPECT_EQ(raisedCount, 1);
    EXPECT_GE(raised, firstBeyond + 2);
    EXPECT_LE(raised, firstBeyond + 2);
    EXPECT_GT(ended, raised);
    EXPECT_EQ(guidance.guidance().state, State::Arrived);
    EXPECT_NEAR(doneAtEnd, guidance.line().length(), RouteGuidance::ARRIVALDISTANCE + 5);
}

TEST(RouteGuidanceTest, TwentyMetresOfNoiseNeverRaisesTheAlarm)
{
    const std::vector<RoutePoint> route = testing::demoOutingRoute();
    for (const unsigned seed : { 1u, 2u, 3u }) {
        std::vector<WalkFix> walk = testing::walk(route, 4.5);
        testing::shake(walk, 20.0, seed);
        RouteGuidance guidance;
        follow(guidance, route);
        int changes = 0;
        double lastDone = 0;
        for (const MeasuredPoint& f : throughNmea(walk)) {
            const RouteGuidance::Guidance& g = guidance.update(f);
            EXPECT_NE(g.change, Change::OffRoute) << "seed " << seed;
            EXPECT_FALSE(g.sound);
            // The position along never jumps back by more than the noise.
            EXPECT_GT(g.done, lastDone - 40.0) << "seed " << seed;
            lastDone = g.done;
            changes += g.change != Change::None ? 1 : 0;
        }
        EXPECT_EQ(changes, 2) << "on route, then arrived";
        EXPECT_EQ(guidance.guidance().state, State::Arrived);
    }
}

TEST(RouteGuidanceTest, DistanceToGoIsTheGeodesicSumOverTenKilometres)
{
    const std::vector<RoutePoint> route = longRoute();
    const double total = testing::routeLength(route);
    ASSERT_GT(total, 10000.0);
    RouteGuidance guidance;
    follow(guidance, route);
    EXPECT_NEAR(guidance.line().length(), total, 1.0);
    // Fixes on every vertex of the route, in order, and half-way to the next one.
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    // The geodesic sum from each vertex to the end.
    std::vector<double> toEnd(route.size(), 0.0);
    for (std::size_t i = route.size() - 1; i-- > 0;) {
        double s = 0;
        g.Inverse(route[i].lat, route[i].lon, route[i + 1].lat, route[i + 1].lon, s);
        toEnd[i] = toEnd[i + 1] + s;
    }
    int second = 0;
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const RouteGuidance::Guidance& at = guidance.update(route[i].lat, route[i].lon, 4.0, 1.0, second++);
        EXPECT_NEAR(at.toGo, toEnd[i], 1.0) << "vertex " << i;
        double s = 0, azi1 = 0, azi2 = 0, lat = 0, lon = 0;
        g.Inverse(route[i].lat, route[i].lon, route[i + 1].lat, route[i + 1].lon, s, azi1, azi2);
        g.Direct(route[i].lat, route[i].lon, azi1, s / 2, lat, lon);
        const RouteGuidance::Guidance& half = guidance.update(lat, lon, 4.0, 1.0, second++);
        EXPECT_NEAR(half.toGo, toEnd[i + 1] + s / 2, 1.0) << "after vertex " << i;
        EXPECT_LT(half.offRoute, 0.5);
    }
}

TEST(RouteGuidanceTest, ClimbToGoAndTimeToGoWhileStanding)
{
    const std::vector<RoutePoint> route = testing::demoOutingRoute();
    RouteGuidance guidance;
    follow(guidance, route);
    ASSERT_TRUE(guidance.line().hasAltitudes());
    const RouteGuidance::Guidance& start = guidance.update(route[0].lat, route[0].lon, 4.5, 1.0, 0.0);
    // The outing climbs about 50 + 12 + 7 m and descends 42 + 16 m.
    EXPECT_NEAR(start.climbToGo, guidance.line().totalClimb(), 0.01);
    EXPECT_GT(start.climbToGo, 50.0);
    EXPECT_GT(start.descentToGo, 40.0);
    // Walking 10 minutes at 4.5 km/h, then standing 30 minutes: the time to go does not grow.
    std::vector<WalkFix> walk = testing::walk(route, 4.5);
    double timeWhenStopping = 0;
    for (int s = 1; s < 600; ++s)
        timeWhenStopping = guidance.update(walk[s].lat, walk[s].lon, 4.5, 1.0, s).timeToGo;
    EXPECT_NEAR(timeWhenStopping, guidance.guidance().toGo / (4.5 / 3.6), 1.0);
    for (int s = 600; s < 2400; ++s) {
        const RouteGuidance::Guidance& g = guidance.update(walk[599].lat, walk[599].lon, 0.2, 1.0, s);
        EXPECT_LE(g.timeToGo, timeWhenStopping + 0.5);
    }
    // A route without altitudes has no climb to go.
    RouteGuidance flat;
    flat.line().append(46.0, 8.0);
    flat.line().append(46.01, 8.0);
    flat.line().finish();
    flat.restart();
    EXPECT_TRUE(std::isnan(flat.update(46.0, 8.0, 4.0, 1.0, 0).climbToGo));
}

TEST(RouteGuidanceTest, OutAndBackIsFollowedOutThenBackAndArrivesOnlyAtTheEnd)
{
    const std::vector<RoutePoint> out = testing::demoOutingRoute();
    std::vector<RoutePoint> route = out;
    route.insert(route.end(), out.rbegin() + 1, out.rend());
    RouteGuidance guidance;
    follow(guidance, route);
    const std::vector<WalkFix> walk = testing::walk(route, 6.0);
    double lastDone = -1;
    int arrivals = 0;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const RouteGuidance::Guidance& g =
            guidance.update(walk[i].lat, walk[i].lon, walk[i].speed, 1.0, static_cast<double>(i));
        // Within a few metres of the turn either side is as near.
        EXPECT_GE(g.done, lastDone - 10.0) << "fix " << i;
        lastDone = g.done;
        arrivals += g.change == Change::Arrived ? 1 : 0;
        if (g.change == Change::Arrived) {
            EXPECT_GT(i, walk.size() - 20);
        }
    }
    EXPECT_EQ(arrivals, 1);
}

// A loop of 2 km around a lake: the walker leaves it 300 m after the start, crosses to the
// far side and rejoins it 200 m before the end, right beside the start.
TEST(RouteGuidanceTest, RejoiningALoopFurtherOnIsPlacedWhereItRejoins)
{
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    const double lat0 = 46.6215, lon0 = 8.0410, radius = 2000.0 / (2 * 3.14159265358979);
    double clat = 0, clon = 0;
    g.Direct(lat0, lon0, 90.0, radius, clat, clon);
    RouteGuidance guidance;
    for (int k = 0; k <= 400; ++k) {
        double lat = 0, lon = 0;
        g.Direct(clat, clon, 270.0 + 360.0 * k / 400.0, radius, lat, lon);
        guidance.line().append(lat, lon);
    }
    guidance.line().finish();
    guidance.restart();
    const double length = guidance.line().length();
    const auto onLoop = [&](double along, double& lat, double& lon) {
        g.Direct(clat, clon, 270.0 + 360.0 * along / length, radius, lat, lon);
    };
    double second = 0, lat = 0, lon = 0;
    for (double s = 0; s <= 300; s += 5) {
        onLoop(s, lat, lon);
        guidance.update(lat, lon, 4.0, 1.0, second++);
    }
    EXPECT_NEAR(guidance.guidance().done, 300.0, 5.0);
    // Straight across the loop to 200 m before its end.
    double latA = 0, lonA = 0, latB = 0, lonB = 0, s12 = 0, azi1 = 0, azi2 = 0;
    onLoop(300, latA, lonA);
    onLoop(length - 200, latB, lonB);
    g.Inverse(latA, lonA, latB, lonB, s12, azi1, azi2);
    for (double d = 5; d <= s12; d += 5) {
        g.Direct(latA, lonA, azi1, d, lat, lon);
        guidance.update(lat, lon, 4.0, 1.0, second++);
    }
    for (double s = length - 200; s <= length - 100; s += 5) {
        onLoop(s, lat, lon);
        guidance.update(lat, lon, 4.0, 1.0, second++);
    }
    EXPECT_NEAR(guidance.guidance().done, length - 100, 5.0);
    EXPECT_NEAR(guidance.guidance().toGo, 100.0, 5.0);
}

TEST(RouteGuidanceTest, PoorHdopFixesAreNotCountedAndReversingFollowsBack)
{
    const std::vector<RoutePoint> route = testing::demoOutingRoute();
    std::vector<WalkFix> walk = testing::walk(route, 4.5, [](double s) { return s > 300 && s < 500 ? 70.0 : 0.0; });
    for (WalkFix& f : walk)
        f.hdop = 9.0;
    RouteGuidance guidance;
    follow(guidance, route);
    std::size_t i = 0;
    for (const MeasuredPoint& f : throughNmea(walk)) {
        EXPECT_NE(guidance.update(f).change, Change::OffRoute);
        if (++i == 200)
            break;
    }
    // Half-way, the route reversed: the way to go is the way walked.
    const double done = guidance.guidance().done;
    guidance.reverse();
    EXPECT_NEAR(guidance.guidance().toGo, done, 10.0);
    EXPECT_NEAR(guidance.guidance().done, guidance.line().length() - done, 10.0);
}

TEST(RouteGuidanceTest, FollowFromNearestTakesTheNearestPoint)
{
    const std::vector<RoutePoint> route = testing::demoOutingRoute();
    RouteGuidance guidance;
    follow(guidance, route);
    const std::vector<WalkFix> walk = testing::walk(route, 4.5);
    guidance.update(walk[0].lat, walk[0].lon, 4.5, 1.0, 0);
    // 1.5 km along the route, then driven back to 250 m from its start.
    for (int i = 1; i <= 1200; ++i)
        guidance.update(walk[i].lat, walk[i].lon, 4.5, 1.0, i);
    const WalkFix& back = walk[200];
    guidance.update(back.lat, back.lon, 4.5, 1.0, 1201);
    EXPECT_NEAR(guidance.guidance().done, 1500.0, 5.0) << "the guidance never goes back by itself";
    EXPECT_LT(guidance.guidance().offRoute, 1.0);
    guidance.followFromNearest();
    EXPECT_NEAR(guidance.guidance().done, 250.0, 5.0);
    const RouteGuidance::Guidance& g = guidance.update(walk[201].lat, walk[201].lon, 4.5, 1.0, 1202);
    EXPECT_EQ(g.change, Change::None);
    EXPECT_EQ(g.state, State::OnRoute);
}

struct AlarmCase {
    const char* what;
    std::vector<double> offRoute; // m, a fix a second
    double hdop;
    std::vector<OffRouteAlarm::Change> expected;
};

TEST(RouteGuidanceTest, OffRouteAlarmRaisesRepeatsAndEnds)
{
    using C = OffRouteAlarm::Change;
    const C N = C::None, R = C::Raised, P = C::Repeated, E = C::Ended;
    const std::vector<AlarmCase> cases = {
        { "three fixes beyond", { 49, 51, 60, 55, 60, 41, 39 }, 1.0, { N, N, N, R, N, N, E } },
        { "a fix back breaks the run", { 51, 52, 49, 51, 52, 53 }, 1.0, { N, N, N, N, N, R } },
        { "poor HDOP counts nothing", { 51, 52, 53, 54 }, 6.0, { N, N, N, N } },
        { "repeats every 30 s", std::vector<double>(64, 70.0), 0.0, {} },
    };
    for (const AlarmCase& c : cases) {
        OffRouteAlarm alarm;
        std::vector<C> got;
        for (std::size_t s = 0; s < c.offRoute.size(); ++s)
            got.push_back(alarm.update(c.offRoute[s], c.hdop, static_cast<double>(s)));
        if (!c.expected.empty()) {
            EXPECT_EQ(got, c.expected) << c.what;
            continue;
        }
        EXPECT_EQ(got[2], R) << c.what;
        EXPECT_EQ(got[32], P) << c.what;
        EXPECT_EQ(got[62], P) << c.what;
        EXPECT_EQ(std::count(got.begin(), got.end(), P), 2) << c.what;
    }
    // A keypress silences it until the next departure.
    OffRouteAlarm alarm;
    for (int s = 0; s < 3; ++s)
        static_cast<void>(alarm.update(70, 1, s)); // raised at the third
    alarm.silence();
    for (int s = 3; s < 100; ++s)
        EXPECT_EQ(alarm.update(70, 1, s), C::None);
    EXPECT_EQ(alarm.update(10, 1, 100), C::Ended);
    EXPECT_FALSE(alarm.silenced());
}

} // namespace
} // namespace roamtrace::gpsutils
