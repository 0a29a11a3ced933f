#include "ViewTestSupport.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/model/ScanPyramid.h"
#include "roamtrace/maputils/view/ManualGestureClock.h"
#include "roamtrace/maputils/model/MapPens.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "runtime/Screen.h"
#include "tests/support/SyntheticMap.h"
#include "tests/support/ScratchDir.h"

#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using roamtrace::gpsutils::GeoPoint;
using roamtrace::gpsutils::GpsStatus;
using roamtrace::gpsutils::PositionTracer;
using roamtrace::gpsutils::ReceiverEvent;
using roamtrace::gpsutils::SerialGPSConnection;
using roamtrace::maputils::ManualGestureClock;
using roamtrace::maputils::TiledMapBrowser;

namespace {

// A view of 240 x 180 over one synthetic map of 1000 x 1000 pixels at 1 pixel per metre, fed
// by a tracer that is told where the receiver is as view pixels.
class TiledMapBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewTestApp(); }
    void SetUp() override
    {
        roamtrace::testsupport::SyntheticMap scan(46.62, 8.04, 1000, 1000, 1.0);
        ASSERT_TRUE(scan.codedImage().save(roamtrace::test::qPath(dir, QStringLiteral("scan.png"))));
        ASSERT_TRUE(scan.writeReference(roamtrace::test::qPath(dir, QStringLiteral("scan.mpr")).toStdString(),
            "scan.png", { { 100, 100 }, { 900, 850 } }));
        view = std::make_unique<TiledMapBrowser>(roamtrace::test::qPath(dir));
        view->setGestureClock(clock);
        view->setDisplays(point.get(), track.get());
        view->resize(240, 180);
        view->show();
        view->updateDisplayedImage(nullptr, 0);
    }

    // The receiver reports status and, when OK, a fix at view pixel px with a heading.
    void fix(QPoint px, GpsStatus status = SerialGPSConnection::STATUS_OK, double heading = 0)
    {
        ReceiverEvent ev(nullptr, ReceiverEvent::STATUSCHANGED);
        ev.status = status;
        tracer.onEvent(ev);
        if (status == SerialGPSConnection::STATUS_OK) {
            GeoPoint at = view->getMap()->getPointFromMap(px.x(), px.y());
            tracer.placeCurrentForTest(at.lat, at.lon, heading);
        }
        view->listenerUpdated(roamtrace::gpsutils::XPositionDisplayer::OPT_TRACKUPDATED, tracer);
    }
    QPoint positionPixel()
    {
        return view->viewPixelOf(*const_cast<std::optional<roamtrace::gpsutils::TrackPoint>&>(view->currentPosition()));
    }
    void tap(QPoint p)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, p);
        clock.advance(50);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, p);
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view.get(), (from + to) / 2);
        QTest::mouseMove(view.get(), to);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    }
    // Whether a pixel near the follow circle has the colour c.
    bool circleHas(const QColor& c)
    {
        const QImage img = view->grab().toImage();
        const int r = view->centerRadius();
        for (int a = 0; a < 360; a += 3) {
            for (int dr = -2; dr <= 2; ++dr) {
                const int x = 120 + static_cast<int>((r + dr) * std::cos(a * M_PI / 180));
                const int y = 90 + static_cast<int>((r + dr) * std::sin(a * M_PI / 180));
                const QColor p = img.pixelColor(x * img.width() / 240, y * img.height() / 180);
                if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 30)
                    return true;
            }
        }
        return false;
    }

    const roamtrace::test::ScratchDir dir;
    ManualGestureClock clock;
    std::unique_ptr<QLabel> point = std::make_unique<QLabel>();
    std::unique_ptr<QLabel> track = std::make_unique<QLabel>();
    PositionTracer tracer{ nullptr, PositionTracer::STATUS_OFF, {} };
    std::unique_ptr<TiledMapBrowser> view;
};

TEST_F(TiledMapBrowserTest, FollowCircleOf60PixelsAt240x180)
{
    EXPECT_EQ(view->centerRadius(), 60);
    fix({ 120, 90 });
    const int rebuilds = view->rebuildCount();
    fix({ 180, 90 }); // 60 pixels: inside
    EXPECT_EQ(view->rebuildCount(), rebuilds);
    EXPECT_EQ(positionPixel(), QPoint(180, 90));
    fix({ 181, 90 }); // 61 pixels: the map follows
    EXPECT_EQ(view->rebuildCount(), rebuilds + 1);
    EXPECT_LE((positionPixel() - QPoint(120, 90)).manhattanLength(), 1);
}

TEST_F(TiledMapBrowserTest, FreeModeNeverRecentresAndNextWaypointIsReachedWithinEightPixels)
{
    view->setState(view->state() & ~TiledMapBrowser::STATE_FOLLOW);
    fix({ 120, 90 });
    const int rebuilds = view->rebuildCount();
    fix({ 230, 170 });
    EXPECT_EQ(view->rebuildCount(), rebuilds);
    EXPECT_EQ(positionPixel(), QPoint(230, 170));

    struct Row {
        int offset;
        int nextAfter;
    };
    for (const Row row : { Row{ 8, 0 }, Row{ 7, 1 } }) {
        SCOPED_TRACE(row.offset);
        view->editor().resetWaypoints();
        view->waypoints().addLast({ 40 + row.offset, 40 }, *view->getMap());
        view->waypoints().addLast({ 200, 40 }, *view->getMap());
        fix({ 40, 40 });
        EXPECT_EQ(view->getNextWaypoint(), row.nextAfter);
    }
    fix({ 200, 40 }); // the last one: next stays on it
    fix({ 200, 41 });
    EXPECT_EQ(view->getNextWaypoint(), 1);
}

TEST_F(TiledMapBrowserTest, CircleTakesThePenOfTheGpsStatusAndTheSymbolWaitsInTheMiddle)
{
    fix({ 150, 100 }, SerialGPSConnection::STATUS_OK, 90);
    EXPECT_TRUE(circleHas(TiledMapBrowser::NORMALPEN.color()));
    fix({ 0, 0 }, SerialGPSConnection::STATUS_GPSLOST);
    EXPECT_TRUE(circleHas(TiledMapBrowser::LOSTPEN.color()));
    EXPECT_FALSE(circleHas(TiledMapBrowser::NORMALPEN.color()));
    ASSERT_TRUE(view->currentPosition().has_value()); // the last known position is kept
    const QImage img = view->grab().toImage().scaled(240, 180);
    int symbol = 0;
    for (int y = 82; y <= 98; ++y)
        for (int x = 114; x <= 126; ++x)
            symbol += img.pixelColor(x, y) == TiledMapBrowser::PENPOSITION.color() ? 1 : 0;
    EXPECT_GT(symbol, 5); // the symbol in the middle
    fix({ 0, 0 }, SerialGPSConnection::STATUS_NOK);
    EXPECT_TRUE(circleHas(TiledMapBrowser::DISCONNECTPEN.color()));
}

TEST_F(TiledMapBrowserTest, PenAddsSelectsAndMovesWaypointsUntilTheyAreLocked)
{
    tap({ 60, 60 });
    tap({ 180, 120 });
    ASSERT_EQ(view->waypoints().getSize(), 2);
    EXPECT_TRUE(view->waypointsChanged());
    EXPECT_EQ(view->getSelectedWaypoint(), 1);
    tap({ 61, 61 }); // on the first one
    EXPECT_EQ(view->getSelectedWaypoint(), 0);
    tap({ 61, 61 }); // again: still the one selected, as a second tap of a finger means
    EXPECT_EQ(view->getSelectedWaypoint(), 0);

    drag({ 180, 120 }, { 200, 150 }); // a drag from a waypoint moves it
    QPoint at;
    roamtrace::gpsutils::GeoDirection scratch;
    view->waypoints().getMapPointFromPosition(1, scratch, at, *view->getMap());
    EXPECT_LE((at - QPoint(200, 150)).manhattanLength(), 1);

    view->setWaypointsChanged(false);
    view->setWPLocked(true);
    tap({ 100, 30 }); // free map: nothing is added
    EXPECT_EQ(view->waypoints().getSize(), 2);
    tap({ 60, 60 });
    EXPECT_EQ(view->getSelectedWaypoint(), 0); // selecting still works
    GeoPoint centreBefore = view->getMap()->gpCenter;
    drag({ 200, 150 }, { 170, 130 }); // moves the map, not the waypoint
    view->waypoints().getMapPointFromPosition(1, scratch, at, *view->getMap());
    EXPECT_LE((at - QPoint(170, 130)).manhattanLength(), 1);
    EXPECT_GT(view->getMap()->gpCenter.distance(centreBefore), 10);
    EXPECT_FALSE(view->waypointsChanged());

    view->setState(view->state() | TiledMapBrowser::STATE_FOLLOW);
    fix({ 120, 90 });
    view->grab(); // a paint fills the labels
    EXPECT_TRUE(point->text().startsWith(QStringLiteral("D:"))) << point->text().toStdString();
    EXPECT_TRUE(point->text().contains(QStringLiteral(" Hdg:")));
    EXPECT_TRUE(point->text().contains(QStringLiteral(" T:")));
    EXPECT_TRUE(track->text().startsWith(QStringLiteral("DT:")));
    EXPECT_TRUE(track->text().contains(QStringLiteral(" TT:")));
}

// What a drag moves is decided where the pen comes down: on a waypoint's symbol (within its
// reach, half a fingertip) it moves that waypoint to where the pen is lifted; anywhere else, or
// with the waypoints locked, it pans the map, even across a waypoint, which keeps its position.
TEST_F(TiledMapBrowserTest, ADragMovesTheWaypointItStartsOnOrElseTheMap)
{
    struct Row {
        const char* name;
        QPoint from, to;
        bool locked;
        bool movesWaypoint;
    };
    const int reach = view->waypointReach();
    const Row rows[] = {
        { "from free map across the waypoint", { 60, 90 }, { 180, 90 }, false, false },
        { "from free map ending on the waypoint", { 60, 90 }, { 120, 90 }, false, false },
        { "from the waypoint's symbol", { 120, 90 }, { 150, 120 }, false, true },
        { "from just within the symbol's reach", { 120 + reach - 1, 90 }, { 160, 60 }, false, true },
        { "from the symbol's reach", { 120 + reach, 90 }, { 160, 60 }, false, false },
        { "from the symbol, waypoints locked", { 120, 90 }, { 150, 120 }, true, false },
    };
    for (const Row& r : rows) {
        view->editor().resetWaypoints();
        tap({ 120, 90 });
        ASSERT_EQ(view->waypoints().getSize(), 1) << r.name;
        view->setWPLocked(r.locked);
        view->setWaypointsChanged(false);
        const GeoPoint before = *view->waypoints().getPointAt(0);
        drag(r.from, r.to);
        QPoint at;
        roamtrace::gpsutils::GeoDirection scratch;
        view->waypoints().getMapPointFromPosition(0, scratch, at, *view->getMap());
        GeoPoint after = *view->waypoints().getPointAt(0);
        if (r.movesWaypoint) {
            EXPECT_LE((at - r.to).manhattanLength(), 1) << r.name;
            EXPECT_TRUE(view->waypointsChanged()) << r.name;
        } else {
            EXPECT_LT(after.distance(const_cast<GeoPoint&>(before)), 0.01) << r.name;
            EXPECT_LE((at - (QPoint(120, 90) + r.to - r.from)).manhattanLength(), 1) << r.name; // with the map
            EXPECT_FALSE(view->waypointsChanged()) << r.name;
        }
        view->setWPLocked(false);
    }
}

TEST_F(TiledMapBrowserTest, LockingSetsTheIndexesAndUnlockedLabelsShowTheTarget)
{
    view->setWPLocked(true);
    EXPECT_EQ(view->getNextWaypoint(), -1);
    EXPECT_EQ(view->getSelectedWaypoint(), -1);
    view->setWPLocked(false);
    for (QPoint p : { QPoint(30, 30), QPoint(90, 30), QPoint(150, 30) })
        view->waypoints().addLast(p, *view->getMap());
    view->setSelectedWaypoint(-1);
    view->setNextWaypoint(-1);
    view->setWPLocked(true);
    EXPECT_EQ(view->getNextWaypoint(), 0);
    EXPECT_EQ(view->getSelectedWaypoint(), 0);
    view->setWPLocked(false);
    view->grab(); // a paint fills the labels
    EXPECT_TRUE(point->text().startsWith(QStringLiteral("Lat: "))) << point->text().toStdString();
    EXPECT_TRUE(point->text().contains(QStringLiteral(" Lon: ")));
    EXPECT_TRUE(track->text().startsWith(QStringLiteral("DT:")));
}

TEST_F(TiledMapBrowserTest, KeysAppendAtTheMiddleSelectAndOpenTheHoldMenus)
{
    QTest::keyClick(view.get(), 'w');
    ASSERT_EQ(view->waypoints().getSize(), 1);
    QPoint at;
    roamtrace::gpsutils::GeoDirection scratch;
    view->waypoints().getMapPointFromPosition(0, scratch, at, *view->getMap());
    EXPECT_LE((at - QPoint(120, 90)).manhattanLength(), 1);
    QTest::keyClick(view.get(), '2');
    EXPECT_EQ(view->getSelectedWaypoint(), -1);
    QTest::keyClick(view.get(), 'n');
    EXPECT_EQ(view->getSelectedWaypoint(), 0);

    QMenu onWaypoint(QStringLiteral("Waypoint"));
    onWaypoint.addAction(QStringLiteral("Set Next"));
    QMenu onMap(QStringLiteral("Map"));
    onMap.addAction(QStringLiteral("Center here"));
    view->setPenHeldMenus(&onWaypoint, &onMap);
    QTest::keyClick(view.get(), 's'); // at the selected waypoint
    EXPECT_TRUE(onWaypoint.isVisible());
    onWaypoint.close();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, { 30, 150 });
    clock.advance(800); // held
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, { 30, 150 });
    EXPECT_TRUE(onMap.isVisible());
    onMap.close();
    view->reCenterOnPenHeldPoint(); // the held point comes to the middle
    view->waypoints().getMapPointFromPosition(0, scratch, at, *view->getMap());
    EXPECT_LE((at - QPoint(120 + 90, 90 - 60)).manhattanLength(), 1);
}

// The first position brings the map to it, in either mode; later ones follow the circle rule.
TEST_F(TiledMapBrowserTest, TheFirstPositionIsCentred)
{
    view->setState(view->state() & ~TiledMapBrowser::STATE_FOLLOW);
    fix({ 200, 40 });
    view->updateDisplayedImage(nullptr, 0);
    EXPECT_LE((positionPixel() - QPoint(120, 90)).manhattanLength(), 1);
    fix({ 220, 150 }); // free mode: stays where it is
    EXPECT_EQ(positionPixel(), QPoint(220, 150));
}

// The scale bar takes the longest round length within a third of the view, in the units of
// the settings; the guidance line gives distance and bearing to the next waypoint.
TEST_F(TiledMapBrowserTest, ScaleBarInTheSettingsUnitsAndGuidanceToTheNextWaypoint)
{
    using roamtrace::gpsutils::UnitSystem;
    struct Row {
        int units;
        double scale; // pixels per metre
        int pixels;
        const char* label;
    };
    const Row rows[] = {
        { UnitSystem::METRIC, 1.0, 50, "50 m" },
        { UnitSystem::METRIC, 0.01, 50, "5 km" },
        { UnitSystem::NAUTICAL, 1.0, 37, "0.02 Nm" },
        { UnitSystem::NAUTICAL, 0.01, 37, "2 Nm" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        view->setUnits(UnitSystem::of(row.units));
        view->getMap()->setScale(row.scale);
        const TiledMapBrowser::ScaleBar bar = view->scaleBar();
        EXPECT_EQ(bar.pixels, row.pixels);
        EXPECT_EQ(bar.label, QString::fromLatin1(row.label));
    }
    view->setUnits(UnitSystem::metric());
    view->getMap()->setScale(1.0);

    QLabel guide;
    view->setGuidanceDisplay(&guide);
    view->grab();
    EXPECT_TRUE(guide.text().startsWith(QStringLiteral("No GPS position"))) << guide.text().toStdString();
    fix({ 120, 90 });
    view->grab();
    EXPECT_TRUE(guide.text().startsWith(QStringLiteral("No waypoints"))) << guide.text().toStdString();
    view->waypoints().addLast({ 220, 90 }, *view->getMap()); // 100 m east
    view->waypoints().setNextWaypoint(0);
    view->grab();
    const QRegularExpression east(QStringLiteral("^Next (99|100|101) m 0(89|90|91)° · End (99|100|101) m$"));
    EXPECT_TRUE(east.match(guide.text()).hasMatch()) << guide.text().toStdString();
}

// A scan over 16 Mpx opened the first time: over the map, the view says that its overview is
// being built, until it is complete; then it draws the map again, from the overview.
TEST_F(TiledMapBrowserTest, ABigScanShowsItsOverviewBuildOverTheMapUntilComplete)
{
    const roamtrace::test::ScratchDir big;
    qputenv("XDG_CACHE_HOME", roamtrace::test::qPath(big, QStringLiteral("cache")).toLocal8Bit());
    const QString scan = roamtrace::test::qPath(big, QStringLiteral("scan.jpg"));
    ASSERT_TRUE(makeBigScan(scan));
    roamtrace::testsupport::SyntheticMap truth(46.62, 8.04, 4200, 4100, 1.0);
    ASSERT_TRUE(truth.writeReference(roamtrace::test::qPath(big, QStringLiteral("scan.mpr")).toStdString(), "scan.jpg",
        { { 100, 100 }, { 4000, 3900 } }));
    view->setTiledMapFrom(roamtrace::test::qPath(big));
    view->updateDisplayedImage(nullptr, 0);
    const QColor map(200, 100, 50);
    const QColor note(247, 233, 226); // the line's white box over the map
    const QRect top(0, 0, 240, 24);
    QImage seen = view->grab().toImage();
    EXPECT_TRUE(view->overviewBuildText().startsWith(QStringLiteral("Building the overview of scan.jpg: ")))
        << view->overviewBuildText().toStdString();
    EXPECT_GT(pixelsNear(seen, top, note), 200);
    EXPECT_GT(pixelsNear(seen, QRect(0, 90, 240, 40), map), 2000); // the map meanwhile
    const int rebuilds = view->rebuildCount();
    // Drawn again once the build is complete, from the overview.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->overviewBuildText().isEmpty() && view->rebuildCount() > rebuilds; }, 60000));
    EXPECT_TRUE(QFileInfo::exists(roamtrace::maputils::ScanPyramid::cachePathFor(scan)));
    seen = view->grab().toImage();
    EXPECT_EQ(pixelsNear(seen, top, note), 0);
    EXPECT_GT(pixelsNear(seen, top, map), 200 * 24);
    qunsetenv("XDG_CACHE_HOME");
}

// An overview that cannot be built (here its cache folder cannot be made) is said over the
// map with the reason, and the map is drawn without it.
TEST_F(TiledMapBrowserTest, AnOverviewThatCannotBeBuiltIsSaidAndTheMapStillDrawn)
{
    const roamtrace::test::ScratchDir big;
    const QString notAFolder = roamtrace::test::qPath(big, QStringLiteral("cache"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_CACHE_HOME", notAFolder.toLocal8Bit());
    ASSERT_TRUE(makeBigScan(roamtrace::test::qPath(big, QStringLiteral("scan.jpg"))));
    roamtrace::testsupport::SyntheticMap truth(46.62, 8.04, 4200, 4100, 1.0);
    ASSERT_TRUE(truth.writeReference(roamtrace::test::qPath(big, QStringLiteral("scan.mpr")).toStdString(), "scan.jpg",
        { { 100, 100 }, { 4000, 3900 } }));
    view->setTiledMapFrom(roamtrace::test::qPath(big));
    view->updateDisplayedImage(nullptr, 0);
    view->grab();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->overviewBuildText().startsWith(QStringLiteral("No overview")); }, 60000))
        << view->overviewBuildText().toStdString();
    EXPECT_TRUE(
        view->overviewBuildText().startsWith(QStringLiteral("No overview of scan.jpg: cannot make the cache folder ")))
        << view->overviewBuildText().toStdString();
    EXPECT_TRUE(view->overviewBuildText().endsWith(QStringLiteral("; the map is drawn without it")));
    const QImage seen = view->grab().toImage();
    EXPECT_GT(pixelsNear(seen, QRect(0, 90, 240, 40), QColor(200, 100, 50)), 2000);
    qunsetenv("XDG_CACHE_HOME");
}

// A PNG too big to decode without its overview (72 Mpx) is no failure while the overview is
// built: the view says it is building, then draws the map from it.
TEST_F(TiledMapBrowserTest, AScanTooBigToDecodeWaitsForItsOverviewWithoutAFailure)
{
    const roamtrace::test::ScratchDir big;
    qputenv("XDG_CACHE_HOME", roamtrace::test::qPath(big, QStringLiteral("cache")).toLocal8Bit());
    {
        QImage grey(9000, 8000, QImage::Format_Grayscale8);
        grey.fill(128);
        ASSERT_TRUE(grey.save(roamtrace::test::qPath(big, QStringLiteral("big.png")), "PNG"));
    }
    roamtrace::testsupport::SyntheticMap truth(46.62, 8.04, 9000, 8000, 1.0);
    ASSERT_TRUE(truth.writeReference(roamtrace::test::qPath(big, QStringLiteral("big.mpr")).toStdString(), "big.png",
        { { 100, 100 }, { 8900, 7900 } }));
    QStringList problems;
    view->setImageProblemHandler([&](const QString& problem) { problems << problem; });
    view->setTiledMapFrom(roamtrace::test::qPath(big));
    view->updateDisplayedImage(nullptr, 0);
    EXPECT_TRUE(view->overviewBuildText().startsWith(QStringLiteral("Building the overview of big.png: ")))
        << view->overviewBuildText().toStdString();
    const int rebuilds = view->rebuildCount();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->overviewBuildText().isEmpty() && view->rebuildCount() > rebuilds; }, 60000));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(pixelsNear(view->grab().toImage(), QRect(0, 0, 240, 24), QColor(128, 128, 128)), 200 * 24);
    qunsetenv("XDG_CACHE_HOME");
}

} // namespace

namespace {

// In follow mode a drag of the map ends follow mode, or the next fix would snap the map back
// without a word; the panel is told (it turns its item and says so), the notice takes the
// guidance line until follow mode is on again, and the next fix leaves the map where it was put.
TEST_F(TiledMapBrowserTest, ADragInFollowModeEndsItAndTheNoticeShows)
{
    QLabel guide;
    view->setGuidanceDisplay(&guide);
    view->setState(view->state() | TiledMapBrowser::STATE_FOLLOW);
    fix({ 120, 90 });
    int told = 0;
    view->setFollowEndedHandler([&] {
        ++told;
        view->setState(view->state() & ~TiledMapBrowser::STATE_FOLLOW);
        view->setNotice(QStringLiteral("Follow off"));
    });
    drag({ 60, 60 }, { 20, 30 });
    EXPECT_EQ(told, 1) << "once per drag";
    EXPECT_EQ(view->state() & TiledMapBrowser::STATE_FOLLOW, 0);
    view->grab();
    EXPECT_EQ(guide.text(), QStringLiteral("Follow off"));
    fix({ 225, 170 }); // outside the follow circle: in follow mode the map would move to it
    view->updateDisplayedImage(nullptr, 0);
    EXPECT_LE((positionPixel() - QPoint(225, 170)).manhattanLength(), 2);
    view->setState(view->state() | TiledMapBrowser::STATE_FOLLOW);
    view->grab();
    EXPECT_NE(guide.text(), QStringLiteral("Follow off"));
    // Without a panel to tell, the view leaves follow mode by itself.
    view->setFollowEndedHandler({});
    drag({ 60, 60 }, { 100, 100 });
    EXPECT_EQ(view->state() & TiledMapBrowser::STATE_FOLLOW, 0);
}

} // namespace

namespace {

// Zoomed far out (or in) the map is not drawn at all: the view says why instead of a blank.
TEST_F(TiledMapBrowserTest, ZoomedBeyondTheMapsSaysSoInsteadOfABlank)
{
    const struct {
        double scale; // view pixels per metre; the map has 1
        const char* said;
    } rows[] = {
        { 1.0, "" },
        { 1.0 / 8, "" },
        { 1.0 / 64, "Zoomed out beyond the maps" },
        { 1.0 / 4096, "Zoomed out beyond the maps" },
        { 64.0, "Zoomed in beyond the maps" },
    };
    const QColor background = view->palette().color(view->backgroundRole());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scale);
        view->getMap()->setScale(row.scale);
        view->updateDisplayedImage(nullptr, 0);
        EXPECT_EQ(view->beyondMapsText(), QString::fromLatin1(row.said));
        if (*row.said != '\0') {
            const QImage shot = view->grab().toImage();
            int other = 0;
            for (int y = 0; y < shot.height(); y += 2)
                for (int x = 0; x < shot.width(); x += 2)
                    other += shot.pixelColor(x, y) != background ? 1 : 0;
            EXPECT_GT(other, 100) << "a blank view";
        }
    }
}

} // namespace

namespace {

// The colour's share of the points on a circle of radius r around c in img (view pixels).
double shareOnCircle(const QImage& img, QPoint c, int r, const QColor& colour)
{
    const double ratio = img.devicePixelRatio();
    int on = 0;
    constexpr int n = 24;
    for (int k = 0; k < n; ++k) {
        bool hit = false;
        for (int dr = -1; dr <= 1 && !hit; ++dr) {
            const double x = c.x() + (r + dr) * std::cos(k * 2 * M_PI / n);
            const double y = c.y() + (r + dr) * std::sin(k * 2 * M_PI / n);
            const QColor p = img.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
            hit = std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) <
                40;
        }
        on += hit ? 1 : 0;
    }
    return static_cast<double>(on) / n;
}

// Own waypoints are what a finger taps and drags: each is a ring a fingertip across on the
// view's screen (its resolution and pixel ratio), and a tap anywhere on it is a tap on it.
TEST_F(TiledMapBrowserTest, WaypointsAreDrawnAndHitAtAFingertipsSize)
{
    const int fingertip = ivu::Screen::touchTargetPixels(view->screen());
    ASSERT_GE(fingertip, 20) << "a fingertip is some 7 mm";
    EXPECT_EQ(view->waypoints().track().markerSize(), fingertip);
    const int reach = view->waypointReach();
    EXPECT_GE(reach, fingertip / 2) << "the whole ring is under the pen";
    EXPECT_LE(reach, fingertip);

    tap({ 60, 60 });
    tap({ 170, 120 });
    ASSERT_EQ(view->waypoints().getSize(), 2);
    ASSERT_EQ(view->getSelectedWaypoint(), 1);
    view->updateDisplayedImage(nullptr, 0);
    const QImage shot = view->grab().toImage();
    const QColor ring = roamtrace::maputils::MapPens::PENNONVISITEDWP.color();
    // The unselected one: a ring of the fingertip's diameter, where a 5 x 5 square was.
    EXPECT_GE(shareOnCircle(shot, { 60, 60 }, fingertip / 2, ring), 0.6);
    EXPECT_LT(shareOnCircle(shot, { 60, 60 }, fingertip, ring), 0.3) << "no larger than a fingertip";

    // On the ring's edge: selected, not a new waypoint; beyond the reach: a new one.
    tap({ 60 + fingertip / 2, 60 });
    EXPECT_EQ(view->getSelectedWaypoint(), 0);
    EXPECT_EQ(view->waypoints().getSize(), 2);
    tap({ 60, 60 + reach + 1 });
    EXPECT_EQ(view->waypoints().getSize(), 3);
}

// A folder path has no space to wrap at: the sentence over a view without maps breaks it where
// the line is full and stays inside the view, at a 240 x 320 screen's map size; a view too low
// for all of it ends it in an ellipsis and offers the whole as its tool tip.
TEST_F(TiledMapBrowserTest, TheStatusSentenceStaysInsideANarrowView)
{
    const QString folder = roamtrace::test::qPath(
        dir, QStringLiteral("maps-of-the-long-ridge-and-the-summit-hut-walked-on-2026-07-14-scanned-at-600-dpi"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TiledMapBrowser empty(folder);
    empty.resize(240, 200);
    empty.show();
    empty.updateDisplayedImage(nullptr, 0);
    ASSERT_TRUE(empty.statusSentence().contains(folder));
    const auto darkColumns = [&empty](int fromX, int toX) {
        const QImage shot = empty.grab().toImage();
        const double ratio = shot.devicePixelRatio();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = static_cast<int>(fromX * ratio); x < static_cast<int>(toX * ratio); ++x)
                dark += qGray(shot.pixel(x, y)) < 80 ? 1 : 0;
        return dark;
    };
    for (const int height : { 200, 60 }) {
        SCOPED_TRACE(height);
        empty.resize(240, height);
        empty.updateDisplayedImage(nullptr, 0);
        EXPECT_EQ(darkColumns(0, 8), 0) << "text runs off the left";
        EXPECT_EQ(darkColumns(232, 240), 0) << "text runs off the right";
        EXPECT_GT(darkColumns(8, 232), 50) << "no text drawn";
    }
    EXPECT_EQ(empty.toolTip(), empty.statusSentence()) << "cut at 60 pixels: the whole in the tool tip";
    empty.resize(240, 200);
    empty.updateDisplayedImage(nullptr, 0);
    empty.grab();
    EXPECT_TRUE(empty.toolTip().isEmpty()) << "whole at 200 pixels";
}

// An old fix's age goes on growing when no update comes (a silent receiver, a replay at its
// end): the view repaints itself while it says one, and only then.
TEST_F(TiledMapBrowserTest, AnOldFixsAgeKeepsCountingWithoutUpdates)
{
    QLabel guide;
    view->setGuidanceDisplay(&guide);
    view->setFixAgePeriod(20);
    fix({ 120, 90 });
    view->grab();
    EXPECT_FALSE(view->isFixAgeTicking()) << "a current fix";
    fix({ 120, 90 }, SerialGPSConnection::STATUS_GPSLOST);
    view->grab();
    const QString first = guide.text();
    ASSERT_TRUE(first.startsWith(QStringLiteral("No current fix: showing the last position, "))) << first.toStdString();
    EXPECT_TRUE(view->isFixAgeTicking());
    // No more updates: the text changes by itself, within its second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guide.text() != first; }, 5000)) << first.toStdString();
    EXPECT_TRUE(guide.text().startsWith(QStringLiteral("No current fix: showing the last position, ")));
    // A current fix again: the timer stops.
    fix({ 120, 90 });
    view->grab();
    EXPECT_FALSE(view->isFixAgeTicking());
    // Hidden, it stops at its next tick and starts again with the next paint.
    fix({ 120, 90 }, SerialGPSConnection::STATUS_GPSLOST);
    view->grab();
    ASSERT_TRUE(view->isFixAgeTicking());
    view->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isFixAgeTicking(); }, 5000));
    view->show();
    view->grab();
    EXPECT_TRUE(view->isFixAgeTicking());
}

} // namespace
