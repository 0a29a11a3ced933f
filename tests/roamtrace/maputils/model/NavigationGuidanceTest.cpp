#include "roamtrace/maputils/model/NavigationGuidance.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/maputils/model/MapPens.h"
#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SyntheticMap.h"

#include <gtest/gtest.h>

#include <chrono>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::Converters;
using gpsutils::GpsStatus;
using gpsutils::TrackPoint;
using gpsutils::UnitSystem;

// The guidance over waypoints placed on a map set without maps: it works around 0 N 0 E at
// 1 pixel per metre, its centre at pixel (0, 0), so that a pixel is a metre east or south.
class NavigationGuidanceTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApp(); }

    // The receiver at view pixel px, moving at speed km/h.
    TrackPoint at(QPoint px, double speed = 0.0)
    {
        TrackPoint p;
        static_cast<gpsutils::GeoPoint&>(p) = set.getPointFromMap(px.x(), px.y());
        p.speed = speed;
        return p;
    }

    roamtrace::test::ScratchDir dir;
    TiledMap set{ QString::fromStdString(dir.str()) };
    MapTrack waypoints{ MapPens::PENVISITEDWP, MapPens::PENNONVISITEDWP };
    NavigationGuidance guidance{ waypoints };
};

// Why a view is empty, from the folder down to the receiver; a position lost keeps the last.
TEST_F(NavigationGuidanceTest, StatusSentenceFromTheFolderToTheReceiver)
{
    const QString folder = QString::fromStdString(dir.str());
    const QString missing = folder + QStringLiteral("/absent");
    TiledMap absent(missing);
    EXPECT_EQ(guidance.statusSentence(&absent), QStringLiteral("The maps folder %1 does not exist").arg(missing));
    EXPECT_EQ(guidance.statusSentence(nullptr), QStringLiteral("The maps folder  does not exist"));
    EXPECT_EQ(guidance.statusSentence(&set),
        QStringLiteral("No maps in %1: put calibrated maps there, or calibrate one on the Calibrate panel")
            .arg(folder));

    testsupport::SyntheticMap scan(46.62, 8.04, 400, 400, 1.0);
    ASSERT_TRUE(scan.writeReference((dir / "scan.mpr").string(), "scan.png", { { 10, 10 }, { 390, 380 } }));
    TiledMap one(folder);
    ASSERT_EQ(one.mapCount(), 1);
    const QString noPosition = QStringLiteral("No GPS position: showing the centre of the maps");
    EXPECT_EQ(guidance.statusSentence(&one), noPosition);
    for (const GpsStatus lost : { GpsStatus::GPSLOST, GpsStatus::NOK }) {
        EXPECT_FALSE(guidance.setTracerStatus(lost, at({ 50, 50 })));
        EXPECT_EQ(guidance.statusSentence(&one), noPosition) << "never a position: none is taken";
        EXPECT_FALSE(guidance.currentPosition().has_value());
    }
    // A current fix says nothing; an old one says its age, and the view shows it, not the centre.
    const NavigationGuidance::Clock::time_point t0{};
    EXPECT_TRUE(guidance.setTracerStatus(GpsStatus::OK, at({ 5, 5 }), t0));
    EXPECT_EQ(guidance.statusSentence(&one, t0 + std::chrono::seconds(3)), QString());
    const struct {
        GpsStatus status;
        std::chrono::seconds age;
        const char* said;
    } rows[] = {
        { GpsStatus::GPSLOST, std::chrono::seconds(12), "No current fix: showing the last position, 12 s old" },
        { GpsStatus::NOK, std::chrono::seconds(180), "No current fix: showing the last position, 3 min old" },
        { GpsStatus::NOK, std::chrono::seconds(2 * 3600 + 5 * 60),
            "No current fix: showing the last position, 2 h 05 old" },
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(guidance.setTracerStatus(row.status, at({ 50, 50 }), t0 + row.age));
        EXPECT_EQ(guidance.statusSentence(&one, t0 + row.age), QString::fromUtf8(row.said));
        EXPECT_FALSE(guidance.statusSentence(&one).contains(QStringLiteral("centre")));
        ASSERT_TRUE(guidance.currentPosition().has_value());
        EXPECT_NEAR(guidance.currentPosition()->lat, at({ 5, 5 }).lat, 1e-12); // the last one known
    }
    EXPECT_TRUE(guidance.setTracerStatus(GpsStatus::OK, at({ 6, 6 }), t0 + std::chrono::hours(3)));
    EXPECT_EQ(guidance.statusSentence(&one, t0 + std::chrono::hours(3)), QString());
}

// The next waypoint is reached strictly within 8 view pixels of the position.
TEST_F(NavigationGuidanceTest, NextWaypointReachedWithinEightPixels)
{
    EXPECT_FALSE(guidance.isNextReached(QPoint(0, 0), set)); // no waypoint
    waypoints.addLast({ 100, 0 }, set);
    waypoints.setNextTo(0);
    const struct {
        QPoint position;
        bool reached;
    } rows[] = { { { 100, 0 }, true }, { { 93, 0 }, true }, { { 92, 0 }, false }, { { 100, 8 }, false },
        { { 105, 5 }, true }, { { 106, 6 }, false } };
    for (const auto& row : rows)
        EXPECT_EQ(guidance.isNextReached(row.position, set), row.reached)
            << row.position.x() << "," << row.position.y();
    waypoints.setNextTo(1); // all visited
    EXPECT_FALSE(guidance.isNextReached(QPoint(100, 0), set));
}

// Unlocked, or without an origin: the target's coordinates and the route's length. Locked with
// a position: distance, heading and times to the target and along the rest of the route.
TEST_F(NavigationGuidanceTest, InformationLinesForTheTargetOfTheMode)
{
    EXPECT_FALSE(guidance.informationLines(true, true).has_value()); // no target
    // From the position at (0, 0): 106.3 m at 70.2 degrees to the first waypoint, then 104.4 m
    // at 16.7 degrees to the second (headings and times are truncated, distances rounded).
    waypoints.addLast({ 100, -36 }, set);
    waypoints.addLast({ 130, -136 }, set);
    waypoints.setNextTo(0);
    waypoints.setSelectedIndex(-1);
    EXPECT_FALSE(guidance.informationLines(false, false).has_value()); // free: nothing selected

    const auto unlocked = guidance.informationLines(true, false);
    ASSERT_TRUE(unlocked.has_value());
    EXPECT_TRUE(unlocked->first.startsWith(QStringLiteral("Lat: "))) << unlocked->first.toStdString();
    EXPECT_TRUE(unlocked->first.contains(QStringLiteral(" Lon: ")));
    EXPECT_EQ(unlocked->second, QStringLiteral("DT: 00000.104 km")) << unlocked->second.toStdString();

    // Locked without a position: the first waypoint has no origin, the second the first.
    EXPECT_TRUE(guidance.informationLines(true, true)->first.startsWith(QStringLiteral("Lat: ")));
    waypoints.setSelectedIndex(1);
    const QString leg = guidance.informationLines(false, true)->first;
    EXPECT_EQ(leg, QStringLiteral("D: 00000.104 km Hdg:16\u00B0 T:000h00'00\"")) << leg.toStdString();

    ASSERT_TRUE(guidance.setTracerStatus(GpsStatus::OK, at({ 0, 0 }, 3.6))); // 1 m/s
    const auto locked = guidance.informationLines(true, true);
    ASSERT_TRUE(locked.has_value());
    EXPECT_EQ(locked->first, QStringLiteral("D: 00000.106 km Hdg:70\u00B0 T:000h01'46\""))
        << locked->first.toStdString();
    EXPECT_EQ(locked->second, QStringLiteral("DT: 00000.211 km TT:000h03'30\"")) << locked->second.toStdString();
}

// The guidance line: the status first, then how to add a waypoint, then the way ahead.
TEST_F(NavigationGuidanceTest, GuidanceLineToTheNextWaypointAndTheEnd)
{
    testsupport::SyntheticMap scan(0.0, 0.0, 400, 400, 1.0);
    ASSERT_TRUE(scan.writeReference((dir / "scan.mpr").string(), "scan.png", { { 10, 10 }, { 390, 380 } }));
    TiledMap one(QString::fromStdString(dir.str()));
    ASSERT_EQ(one.mapCount(), 1);
    EXPECT_EQ(guidance.guidanceLine(&one), QStringLiteral("No GPS position: showing the centre of the maps"));
    ASSERT_TRUE(guidance.setTracerStatus(GpsStatus::OK, at({ 0, 0 })));
    EXPECT_EQ(
        guidance.guidanceLine(&one), QStringLiteral("No waypoints: tap the map, or press W to add one at the centre"));
    waypoints.addLast({ 100, 0 }, set);
    waypoints.addLast({ 100, -100 }, set);
    waypoints.setNextTo(0);
    EXPECT_EQ(guidance.guidanceLine(&one), QStringLiteral("Next 100 m 090° · End 200 m"));
    ASSERT_TRUE(guidance.setTracerStatus(GpsStatus::OK, at({ 0, 0 }, 3.6)));
    EXPECT_EQ(guidance.guidanceLine(&one), QStringLiteral("Next 100 m 090° 2 min · End 200 m 3 min"));
    guidance.setUnits(UnitSystem::of(UnitSystem::NAUTICAL));
    EXPECT_EQ(guidance.guidanceLine(&one), QStringLiteral("Next 0.05 Nm 090° 2 min · End 0.11 Nm 3 min"));
    guidance.setUnits(UnitSystem::of(UnitSystem::IMPERIAL));
    EXPECT_EQ(guidance.guidanceLine(&one), QStringLiteral("Next 328 ft 090° 2 min · End 656 ft 3 min"));
}

// Every fix, whichever panel is shown: waypoints passed count as reached, a position that has
// gone past the next one moves on to the one ahead, and the time to go does not grow while
// the walker stands.
TEST_F(NavigationGuidanceTest, TakeFixFollowsTheWaypointsAndTheTimeToGoKeepsStill)
{
    for (const int x : { 0, 100, 200, 300, 400 })
        waypoints.addLast({ x, 0 }, set);
    waypoints.setNextTo(0);
    const auto fixAt = [&](int x, double speed, int second) {
        TrackPoint p = at({ x, 0 }, speed);
        p.measureTime = gpsutils::MeasuredPoint::Time(std::chrono::seconds(second));
        static_cast<void>(guidance.takeFix(GpsStatus::OK, p));
    };
    int second = 0;
    for (int x = 0; x <= 130; x += 2)
        fixAt(x, 7.2, second++);
    EXPECT_EQ(waypoints.getIndexNext(), 2);
    // Unseen for a while (no fixes), then well past waypoint 2 and nearer waypoint 3.
    for (int x = 266; x <= 276; x += 2)
        fixAt(x, 7.2, second++);
    EXPECT_EQ(waypoints.getIndexNext(), 3);
    const gpsutils::RouteGuidance::Guidance* route = guidance.routeGuidance();
    ASSERT_NE(route, nullptr);
    EXPECT_NEAR(route->toGo, 124.0, 1.5);
    const double timeMoving = route->toGo / (route->movingSpeed / 3.6);
    for (int k = 0; k < 600; ++k)
        fixAt(276, 0.0, second++);
    EXPECT_NEAR(guidance.routeGuidance()->toGo / (guidance.routeGuidance()->movingSpeed / 3.6), timeMoving, 1.0);
    EXPECT_NEAR(timeMoving, 62.0, 2.0);
}

// The longest round length within a third of the view, in the units of the settings; a new
// scale, width or unit gives a new bar.
TEST_F(NavigationGuidanceTest, ScaleBarInTheSettingsUnits)
{
    const struct {
        int units;
        double scale; // pixels per metre
        int width;
        int pixels;
        const char* label;
    } rows[] = {
        { UnitSystem::METRIC, 1.0, 240, 50, "50 m" },
        { UnitSystem::METRIC, 1.0, 480, 100, "100 m" },
        { UnitSystem::METRIC, 0.01, 240, 50, "5 km" },
        { UnitSystem::METRIC, 0.5, 240, 50, "100 m" },
        { UnitSystem::NAUTICAL, 1.0, 240, 37, "0.02 Nm" },
        { UnitSystem::NAUTICAL, 0.01, 240, 37, "2 Nm" },
        { UnitSystem::IMPERIAL, 1.0, 240, 61, "200 ft" }, // 80 m is 262 ft
        { UnitSystem::IMPERIAL, 0.01, 240, 32, "2 mi" }, // 8 km is 4.97 mi
        { UnitSystem::METRIC, 0.0, 240, 0, "" },
        { UnitSystem::METRIC, 1.0, 0, 0, "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        guidance.setUnits(UnitSystem::of(row.units));
        const NavigationGuidance::ScaleBar bar = guidance.scaleBar(row.scale, row.width);
        EXPECT_EQ(bar.pixels, row.pixels);
        EXPECT_EQ(bar.label, QString::fromLatin1(row.label));
    }
}

} // namespace
} // namespace roamtrace::maputils::test
