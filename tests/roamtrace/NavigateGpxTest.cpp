#include "AppTestSupport.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/gpsutils/formats/GpxWaypointFile.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "roamtrace/ui/StatusLine.h"
#include "tests/support/RouteNmea.h"

#include <QDir>
#include <QLabel>

#include <fstream>
#include <string>
#include <vector>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::gpsutils::ReceiverEvent;
using roamtrace::gpsutils::SerialGPSConnection;

namespace {

class NavigateGpxTest : public AppTest {
protected:
    // The demo outing planned as a GPX track, and a route of three points to the viewpoint.
    QString writePlannedGpx()
    {
        const std::vector<roamtrace::testing::RoutePoint> route = roamtrace::testing::demoOutingRoute();
        std::string gpx = roamtrace::testing::gpxTrack(route, "Valley walk");
        std::string rte = "<rte><name>To the viewpoint</name>\n";
        for (const std::size_t i : { std::size_t{ 0 }, route.size() / 4, route.size() / 2 }) {
            char line[128];
            std::snprintf(line, sizeof line, "<rtept lat=\"%.8f\" lon=\"%.8f\"/>\n", route[i].lat, route[i].lon);
            rte += line;
        }
        gpx.insert(gpx.rfind("</gpx>"), rte + "</rte>\n");
        const QString file = home.filePath(QStringLiteral("planned.gpx"));
        roamtrace::testing::writeText(file.toStdString(), gpx);
        myRoute = route;
        return file;
    }
    void fixAt(MainApplication& app, std::size_t i, int second)
    {
        ReceiverEvent ev(app.connection(), ReceiverEvent::NEWPOINT);
        ev.status = SerialGPSConnection::STATUS_OK;
        ev.point.lat = myRoute[i].lat;
        ev.point.lon = myRoute[i].lon;
        ev.point.altSeaLevel = myRoute[i].alt;
        ev.point.time = 90000.0 + second;
        ev.point.date = 140626;
        ev.point.speed = 4.5;
        ev.point.heading = 30.0;
        app.tracer()->onEvent(ev);
    }
    std::vector<roamtrace::testing::RoutePoint> myRoute;
};

// "Open waypoints" on a GPX file with a track and a route: the user picks; the track becomes
// the followed route (no waypoints made of it), the route the waypoints; "Save waypoints"
// to a .gpx name writes GPX.
TEST_F(NavigateGpxTest, AGpxTrackIsFollowedAndARouteBecomesTheWaypoints)
{
    const QString gpx = writePlannedGpx();
    MainApplication app;
    static_cast<void>(app.readOptionsFile());
    NavigateForm* n = app.getMyNavigateForm();
    responder.files = { gpx };
    responder.choices = { 0 };
    n->executeAction(QStringLiteral("O"));
    ASSERT_EQ(responder.chooseOffers.size(), 1u);
    ASSERT_EQ(responder.chooseOffers[0].size(), 2);
    for (const QString& offered : responder.chooseOffers[0])
        EXPECT_LE(offered.size(), 32) << offered.toStdString(); // a line at 240 pixels
    EXPECT_TRUE(responder.chooseOffers[0][0].startsWith(QStringLiteral("Valley walk")));
    EXPECT_TRUE(n->tmb->guidance().isFollowingTrack());
    EXPECT_EQ(n->tmb->guidance().followedTrack().getSize(), static_cast<int>(myRoute.size()));
    EXPECT_EQ(n->tmb->waypoints().getSize(), 0);
    EXPECT_EQ(app.lastWaypoints(), gpx);

    responder.files = { gpx };
    responder.choices = { 1 };
    n->executeAction(QStringLiteral("O"));
    EXPECT_EQ(n->tmb->waypoints().getSize(), 3);
    EXPECT_FALSE(n->tmb->guidance().isFollowingTrack());
    EXPECT_TRUE(responder.boxes.empty());

    n->tmb->setWaypointsChanged(true);
    const QString saved = home.filePath(QStringLiteral("edited.gpx"));
    responder.files = { saved };
    n->executeAction(QStringLiteral("S"));
    const auto choices = roamtrace::gpsutils::GpxWaypointFile::scan(saved.toStdString());
    ASSERT_TRUE(choices) << (choices ? std::string() : choices.problem().text());
    ASSERT_EQ(choices->size(), 1u);
    EXPECT_EQ((*choices)[0].points, 3u);
}

// Works a submenu of a pull-down as a user: the action key opens the menu, a click opens the
// submenu titled title, a click there chooses the item of code.
void chooseSubmenuItem(roamtrace::PullDownForKey* pd, int actionKey, const QString& title, const QString& code)
{
    QTest::keyRelease(pd, static_cast<Qt::Key>(actionKey));
    QMenu* menu = pd->menu();
    ASSERT_TRUE(menu->isVisible()) << "menu did not open";
    QMenu* sub = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() != nullptr && a->text().remove(QLatin1Char('&')) == title) {
            sub = a->menu();
            const QPoint at = menu->actionGeometry(a).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        }
    ASSERT_NE(sub, nullptr) << "no submenu " << title.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }));
    for (QAction* a : sub->actions()) {
        if (roamtrace::RoamTraceAppForm::actionCode(a) == code) {
            const QPoint at = sub->actionGeometry(a).center();
            QTest::mouseMove(sub, at);
            QTest::mouseClick(sub, Qt::LeftButton, {}, at);
            return;
        }
    }
    FAIL() << "no menu item " << code.toStdString();
}

// "Route" beside the follow item: the followed track turned round, taken up at its nearest
// point; the line through the waypoints turned with the list; with nothing to follow, said.
TEST_F(NavigateGpxTest, RouteMenuReversesTheFollowedRouteAndTakesItUpAtTheNearestPoint)
{
    ivu::Screen::setSize({ 240, 320 });
    const QString gpx = writePlannedGpx();
    MainApplication app;
    static_cast<void>(app.readOptionsFile());
    app.makeTracer(roamtrace::gpsutils::TracerState::Off);
    NavigateForm* n = app.getMyNavigateForm();
    n->show();
    n->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(n));
    const auto choose = [n](const char* code) {
        chooseSubmenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("Route"), QString::fromLatin1(code));
        ASSERT_TRUE(menuActionsDone());
    };

    choose("RV");
    EXPECT_EQ(n->tmb->notice(), NavigateForm::NO_ROUTE);
    EXPECT_EQ(n->lGuide->text(), NavigateForm::NO_ROUTE);

    responder.files = { gpx };
    responder.choices = { 0 };
    n->executeAction(QStringLiteral("O"));
    ASSERT_TRUE(n->tmb->guidance().isFollowingTrack());
    const std::size_t here = myRoute.size() / 3;
    for (int s = 0; s < 5; ++s)
        fixAt(app, here + static_cast<std::size_t>(s), s);
    const roamtrace::gpsutils::RouteGuidance::Guidance* g = n->tmb->guidance().routeGuidance();
    ASSERT_NE(g, nullptr);
    const double done = g->done, toGo = g->toGo;
    ASSERT_GT(done, 100.0);
    choose("RV");
    g = n->tmb->guidance().routeGuidance();
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(g->done, toGo, 1.0);
    EXPECT_NEAR(g->toGo, done, 1.0);
    EXPECT_EQ(g->state, roamtrace::gpsutils::RouteGuidance::State::OnRoute);
    // A step back on the track is a step ahead on the turned one.
    fixAt(app, here + 2, 5);
    EXPECT_GT(n->tmb->guidance().routeGuidance()->done, toGo);

    // Where it was is forgotten (as after a restart): taken up again at the nearest point, on
    // the route at once, not approaching it from the start.
    n->tmb->guidance().route().restart();
    choose("RN");
    g = n->tmb->guidance().routeGuidance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->state, roamtrace::gpsutils::RouteGuidance::State::OnRoute);
    const double stepsBack =
        roamtrace::testing::routeLength(myRoute, here + 2) - roamtrace::testing::routeLength(myRoute, here + 4);
    EXPECT_NEAR(g->toGo, done - stepsBack, 15.0);

    // The route of three waypoints: the list turns round with its line.
    responder.files = { gpx };
    responder.choices = { 1 };
    n->executeAction(QStringLiteral("O"));
    ASSERT_EQ(n->tmb->waypoints().getSize(), 3);
    const double firstLat = n->tmb->waypoints().track().getPointAt(0)->lat;
    const double lastLat = n->tmb->waypoints().track().getPointAt(2)->lat;
    choose("RV");
    EXPECT_EQ(n->tmb->waypoints().track().getPointAt(0)->lat, lastLat);
    EXPECT_EQ(n->tmb->waypoints().track().getPointAt(2)->lat, firstLat);
    EXPECT_TRUE(n->tmb->waypointsChanged());
    EXPECT_EQ(n->tmb->guidance().route().line().size(), 3u);
    EXPECT_TRUE(responder.boxes.empty());
    n->tmb->setWaypointsChanged(false);
    n->hide();
}

// The GPX track opened last comes back at the next start and is drawn as a line; the guidance
// line (at most two lines) and the information say the distance and climb to go along it.
TEST_F(NavigateGpxTest, TheLastGpxTrackComesBackFollowedAtBothScreenSizes)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    const QString gpx = writePlannedGpx();
    for (const QSize size : { QSize(480, 640), QSize(240, 320) }) {
        SCOPED_TRACE(size.width());
        ivu::Screen::setSize(size);
        writeSettings(QStringLiteral("Last=4\nMaps=%1\nLastWaypoints=%2\n")
                          .arg(QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps"), gpx)
                          .toUtf8());
        MainApplication app;
        bool ran = false;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            auto* n = qobject_cast<NavigateForm*>(&form);
            ASSERT_NE(n, nullptr);
            ran = true;
            EXPECT_TRUE(n->tmb->guidance().isFollowingTrack());
            for (int s = 0; s < 40; ++s)
                fixAt(app, static_cast<std::size_t>(s) * 2, s);
            n->resize(size);
            QCoreApplication::processEvents();
            n->tmb->repaint();
            QCoreApplication::processEvents();
            const QString line = n->lGuide->text();
            EXPECT_TRUE(line.startsWith(QStringLiteral("End "))) << line.toStdString();
            EXPECT_TRUE(line.contains(QStringLiteral("▲"))) << line.toStdString();
            EXPECT_LE(n->lGuide->height(), 2 * n->lGuide->fontMetrics().lineSpacing() + 4) << line.toStdString();
            EXPECT_TRUE(n->grab().toImage().save(
                QStringLiteral("%1/navigate-gpx-track-%2x%3.png").arg(outDir).arg(size.width()).arg(size.height())));
            chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        runApp(app);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(responder.boxes.empty());
    }
}

// The item of a GPX file chosen last comes back at the next start: the route of the planned
// file, not its first track. A file without the item any more falls back to its first track,
// and says so; a settings file that never had the key is not given one by a file of one item.
TEST_F(NavigateGpxTest, TheChosenItemOfAGpxFileComesBackAtTheNextStart)
{
    const QString gpx = writePlannedGpx();
    writeSettings("Last=4\n");
    const auto run = [&](const std::function<void(NavigateForm*)>& onShow) {
        MainApplication app;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            auto* n = qobject_cast<NavigateForm*>(&form);
            ASSERT_NE(n, nullptr);
            onShow(n);
            n->tmb->setWaypointsChanged(false);
            chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        runApp(app);
    };
    run([&](NavigateForm* n) {
        responder.files = { gpx };
        responder.choices = { 1 };
        n->executeAction(QStringLiteral("O"));
        ASSERT_EQ(n->tmb->waypoints().getSize(), 3);
    });
    EXPECT_TRUE(readSettings().contains("\nLastWaypoints=" + gpx.toUtf8() + "\nLastWaypointsItem=1\n"))
        << readSettings().toStdString();
    run([&](NavigateForm* n) {
        EXPECT_EQ(n->tmb->waypoints().getSize(), 3);
        EXPECT_FALSE(n->tmb->guidance().isFollowingTrack());
    });
    EXPECT_TRUE(responder.boxes.empty());
    EXPECT_TRUE(readSettings().contains("\nLastWaypointsItem=1\n"));

    // The planner wrote the file again with the track alone.
    roamtrace::testing::writeText(gpx.toStdString(), roamtrace::testing::gpxTrack(myRoute, "Valley walk"));
    run([&](NavigateForm* n) { EXPECT_TRUE(n->tmb->guidance().isFollowingTrack()); });
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_NE(
        responder.boxes[0].text.indexOf(QStringLiteral("%1 no longer has the item chosen before (number 2)").arg(gpx)),
        -1)
        << responder.boxes[0].text.toStdString();
    EXPECT_FALSE(readSettings().contains("LastWaypointsItem")) << "a file of one item needs none";
}

// Off the followed track the guidance line takes the alarm's colours besides its words, on
// the screen without a box that waits for a key; back on the track, its own again.
TEST_F(NavigateGpxTest, TheOffRouteAlarmShowsInTheGuidanceLine)
{
    ivu::Screen::setSize({ 240, 320 });
    const QString gpx = writePlannedGpx();
    MainApplication app;
    static_cast<void>(app.readOptionsFile());
    app.makeTracer(roamtrace::gpsutils::TracerState::Off);
    NavigateForm* n = app.getMyNavigateForm();
    responder.files = { gpx };
    responder.choices = { 0 };
    n->executeAction(QStringLiteral("O"));
    n->show();
    const QColor own = n->lGuide->palette().color(QPalette::Window);
    const auto shown = [n] {
        n->tmb->repaint();
        QCoreApplication::processEvents();
        return n->lGuide->palette().color(QPalette::Window);
    };
    for (int s = 0; s < 4; ++s)
        fixAt(app, static_cast<std::size_t>(s), s);
    EXPECT_EQ(shown(), own);
    // 0.002° of latitude (220 m) off the track for three fixes.
    for (int s = 4; s < 7; ++s) {
        myRoute[5].lat += 0.002;
        fixAt(app, 5, s);
        myRoute[5].lat -= 0.002;
    }
    EXPECT_EQ(shown(), roamtrace::StatusLine::ALARMBACKGROUND);
    EXPECT_TRUE(n->lGuide->text().startsWith(QStringLiteral("Off route"))) << n->lGuide->text().toStdString();
    EXPECT_TRUE(responder.boxes.empty());
    fixAt(app, 6, 7);
    EXPECT_EQ(shown(), own);
    n->hide();
}

// "Set Next" on a waypoint behind the walker holds while following the line through the
// waypoints: the rule that moves the next one on along the line leaves it until the walker
// reaches it; then the guidance goes on from there.
TEST_F(NavigateGpxTest, SetNextToAnEarlierWaypointHoldsUntilItIsReached)
{
    const QString gpx = writePlannedGpx();
    writeSettings(QStringLiteral("Maps=%1\n").arg(QStringLiteral(ROAMTRACE_BINARY_DIR "/samples/demo-maps")).toUtf8());
    MainApplication app;
    static_cast<void>(app.readOptionsFile());
    app.makeTracer(roamtrace::gpsutils::TracerState::Off);
    NavigateForm* n = app.getMyNavigateForm();
    responder.files = { gpx };
    responder.choices = { 1 }; // the route of three waypoints
    n->executeAction(QStringLiteral("O"));
    ASSERT_EQ(n->tmb->waypoints().getSize(), 3);
    n->show();
    n->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(n));
    int second = 0;
    const std::size_t beyondSecond = myRoute.size() * 3 / 8;
    for (std::size_t i = 0; i <= beyondSecond; i += 5)
        fixAt(app, i, second++);
    ASSERT_EQ(n->getNextWaypoint(), 2) << "the first two are passed";

    // Waypoint 1 selected with the keys, its menu opened with S, Set Next chosen.
    n->tmb->setSelectedWaypoint(0);
    QTest::keyClick(n->tmb, Qt::Key_S);
    ASSERT_TRUE(n->menuWaypointActions->isVisible());
    for (QAction* a : n->menuWaypointActions->actions())
        if (roamtrace::RoamTraceAppForm::actionCode(a) == QLatin1String("E"))
            QTest::mouseClick(
                n->menuWaypointActions, Qt::LeftButton, {}, n->menuWaypointActions->actionGeometry(a).center());
    ASSERT_TRUE(menuActionsDone());
    ASSERT_EQ(n->getNextWaypoint(), 0);
    for (std::size_t i = beyondSecond; i <= beyondSecond + 20; i += 5)
        fixAt(app, i, second++);
    EXPECT_EQ(n->getNextWaypoint(), 0) << "held against the rule along the line";

    // Back at the first waypoint: reached, the route taken up there, and the second is next.
    for (std::size_t i = 40; i > 0; i -= 5)
        fixAt(app, i, second++);
    fixAt(app, 0, second++);
    EXPECT_EQ(n->getNextWaypoint(), 1);
    EXPECT_EQ(n->tmb->guidance().heldNext(), -1);
    EXPECT_LT(n->tmb->guidance().routeGuidance()->done, 50.0);
    fixAt(app, 5, second++);
    EXPECT_EQ(n->getNextWaypoint(), 1);
    n->hide();
}

} // namespace
