#include "AppTestSupport.h"

#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/gpsutils/SerialGPSConnection.h"
#include "roamtrace/maputils/TiledMap.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QDir>
#include <QLabel>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::gpsutils::GeoPoint;
using roamtrace::maputils::TiledMapBrowser;

namespace {

const QString kRecording = QStringLiteral(ROAMTRACE_SOURCE_DIR "/samples/demo-outing.nmea");
const QString kSamples = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples");

class NavigateDemoTest : public AppTest {
protected:
    void TearDown() override
    {
        roamtrace::gpsutils::SerialGPSConnection::isEmulating = false;
        AppTest::TearDown();
    }
};

// The demo as a newcomer meets it, the outing replayed twenty times faster: from Distance to
// Navigate, the position moves over the bundled maps and passes the route's waypoints. Pictures
// of the panel go to the build tree at each screen size (and at the screen's pixel ratio).
TEST_F(NavigateDemoTest, PositionMovesOverTheBundledMapsAndTheNextWaypointAdvances)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    for (const QSize size : {QSize(480, 640), QSize(240, 320)}) {
        SCOPED_TRACE(size.width());
        ivu::Screen::setSize(size);
        QFile::remove(settingsPath());
        QFile::remove(home.filePath(QStringLiteral("demo-waypoints.txt")));
        MainApplication app;
        app.startDemo(kRecording, kSamples);
        app.setReplayPace(50);
        int navigated = 0;
        ivu::Form::setShowHook([&](ivu::Form& form) {
            if (auto* d = qobject_cast<roamtrace::DistanceForm*>(&form)) {
                chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("N"));
                return;
            }
            auto* n = qobject_cast<NavigateForm*>(&form);
            ASSERT_NE(n, nullptr);
            ++navigated;
            TiledMapBrowser* view = n->tmb;
            EXPECT_GE(view->getMap()->mapCount(), 40); // two scales of tiles and the overview
            EXPECT_GE(view->myTrWaypoints.getSize(), 5);
            QTRY_VERIFY_WITH_TIMEOUT(view->currentPosition().has_value()
                                         && view->gpsStatus() == roamtrace::gpsutils::SerialGPSConnection::STATUS_OK,
                                     15000);
            // The first fix lies on the first waypoint: it is reached at once.
            QTRY_VERIFY_WITH_TIMEOUT(view->getNextWaypoint() >= 1, 10000);

            chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("MIN")); // the most detailed maps
            QTRY_COMPARE_WITH_TIMEOUT(view->getMap()->dScPixelOnMeters, 1.0, 3000);
            GeoPoint start = *view->currentPosition();
            QTRY_VERIFY_WITH_TIMEOUT(GeoPoint(*view->currentPosition()).distance(start) > 40, 10000);
            // The symbol stands on a map, not on the background.
            QCoreApplication::processEvents();
            const QPoint at = view->viewPixelOf(const_cast<roamtrace::gpsutils::TrackPoint&>(*view->currentPosition()));
            ASSERT_TRUE(view->rect().contains(at));
            const QImage& image = view->offScreenImage();
            const qreal ratio = image.devicePixelRatio();
            EXPECT_NE(image.pixelColor((at + QPoint(10, 10)) * ratio), view->palette().color(view->backgroundRole()));

            chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("K")); // lock: navigation data
            QTRY_VERIFY_WITH_TIMEOUT(n->lPoint->text().startsWith(QStringLiteral("D:")), 3000);
            EXPECT_TRUE(n->lTrack->text().contains(QStringLiteral(" TT:")));
            const int nextBefore = view->getNextWaypoint();
            QTRY_VERIFY_WITH_TIMEOUT(view->getNextWaypoint() > nextBefore, 30000);

            QCoreApplication::processEvents();
            const QString file = QStringLiteral("%1/demo-navigate-%2x%3@%4.png")
                                     .arg(outDir)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(n->devicePixelRatio());
            EXPECT_TRUE(n->grab().toImage().save(file));
            chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        runApp(app);
        EXPECT_EQ(navigated, 1);
        EXPECT_TRUE(responder.boxes.empty());
        // The demo's waypoints are a copy in the home, named in the settings for the next start.
        EXPECT_TRUE(readSettings().contains(QStringLiteral("LastWaypoints=%1").arg(home.filePath(QStringLiteral("demo-waypoints.txt"))).toUtf8()));
        EXPECT_TRUE(readSettings().contains(QStringLiteral("Maps=%1/demo-maps").arg(kSamples).toUtf8()));
    }
}

} // namespace
