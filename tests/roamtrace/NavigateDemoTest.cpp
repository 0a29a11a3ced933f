#include "AppTestSupport.h"

#include <functional>

#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::gpsutils::GeoPoint;
using roamtrace::maputils::TiledMapBrowser;

namespace {

const QString kRecording = QStringLiteral(ROAMTRACE_SOURCE_DIR "/samples/demo-outing.nmea");
const QString kSamples = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples");

// Runs the event loop until done() or ms have passed; a failure names what was awaited.
bool waitFor(const std::function<bool()>& done, int ms, const char* what)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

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
    for (const QSize size : { QSize(480, 640), QSize(240, 320) }) {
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
            EXPECT_GE(view->waypoints().getSize(), 5);
            const auto close = [n] { chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X")); };
            if (!waitFor(
                    [view] {
                        return view->currentPosition().has_value() &&
                            view->gpsStatus() == roamtrace::gpsutils::SerialGPSConnection::STATUS_OK;
                    },
                    15000, "a fix"))
                return close();
            // The first fix lies on the first waypoint: it is reached at once.
            if (!waitFor([view] { return view->getNextWaypoint() >= 1; }, 10000, "the first waypoint reached"))
                return close();

            chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("MIN")); // the most detailed maps at the centre
            // A tile's scale (1 or 0.5 pixel per metre: on a tile's last pixel the coarser one
            // is the most detailed map there), no longer the overview's 0.25.
            if (!waitFor([view] { return view->getMap()->dScPixelOnMeters > 0.45; }, 3000, "a tile's scale"))
                return close();
            GeoPoint start = *view->currentPosition();
            if (!waitFor(
                    [&] { return GeoPoint(*view->currentPosition()).distance(start) > 40; }, 10000, "a move of 40 m"))
                return close();
            // The symbol stands on a map, not on the background.
            QCoreApplication::processEvents();
            const QPoint at = view->viewPixelOf(const_cast<roamtrace::gpsutils::TrackPoint&>(*view->currentPosition()));
            ASSERT_TRUE(view->rect().contains(at));
            const QImage& image = view->offScreenImage();
            const qreal ratio = image.devicePixelRatio();
            EXPECT_NE(image.pixelColor((at + QPoint(10, 10)) * ratio), view->palette().color(view->backgroundRole()));

            chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("K")); // lock: navigation data
            if (!waitFor(
                    [n] {
                        n->tmb->repaint();
                        return n->lPoint->text().startsWith(QStringLiteral("D:"));
                    },
                    3000, "navigation data"))
                return close();
            EXPECT_TRUE(n->lTrack->text().contains(QStringLiteral(" TT:")));
            const int nextBefore = view->getNextWaypoint();
            if (!waitFor([&] { return view->getNextWaypoint() > nextBefore; }, 40000, "the next waypoint"))
                return close();

            // The guidance line toward the next waypoint and the end of the route, and the scale bar.
            view->repaint();
            EXPECT_TRUE(n->lGuide->text().startsWith(QStringLiteral("Next "))) << n->lGuide->text().toStdString();
            EXPECT_TRUE(n->lGuide->text().contains(QStringLiteral(" · End "))) << n->lGuide->text().toStdString();
            EXPECT_TRUE(n->lGuide->isVisible());
            const TiledMapBrowser::ScaleBar bar = view->scaleBar();
            EXPECT_GT(bar.pixels, 20);
            EXPECT_LE(bar.pixels, view->width() / 3);
            EXPECT_TRUE(bar.label.endsWith(QStringLiteral(" m")) || bar.label.endsWith(QStringLiteral(" km")))
                << bar.label.toStdString();
            QCoreApplication::processEvents();
            const QString file = QStringLiteral("%1/demo-navigate-%2x%3@%4.png")
                                     .arg(outDir)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(n->devicePixelRatio());
            EXPECT_TRUE(n->grab().toImage().save(file));
            close();
        });
        runApp(app);
        EXPECT_EQ(navigated, 1);
        EXPECT_TRUE(responder.boxes.empty());
        // The demo's waypoints are a copy in the home, named in the settings for the next start.
        EXPECT_TRUE(readSettings().contains(
            QStringLiteral("LastWaypoints=%1").arg(home.filePath(QStringLiteral("demo-waypoints.txt"))).toUtf8()));
        EXPECT_TRUE(readSettings().contains(QStringLiteral("Maps=%1/demo-maps").arg(kSamples).toUtf8()));
    }
}

} // namespace
