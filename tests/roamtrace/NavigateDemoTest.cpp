#include "AppTestSupport.h"

#include <functional>

#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/model/MapPens.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>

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

namespace {

// The guidance line and the picture agree through a replay: the centre of the maps is said only
// while no position was ever known (and no symbol drawn); at the end of the outing the view
// stays on the last position, says it is old, and draws the symbol there.
TEST_F(NavigateDemoTest, StatusLineAndMapAgreeFromTheFirstFixToTheEndOfTheOuting)
{
    QFile full(kRecording);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QString shortOuting = home.filePath(QStringLiteral("short-outing.nmea"));
    QFile part(shortOuting);
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    for (int line = 0; line < 1 + 8 * 40; ++line) // the outing's first 40 seconds
        part.write(full.readLine());
    part.close();

    ivu::Screen::setSize({ 240, 320 });
    MainApplication app;
    app.startDemo(shortOuting, kSamples);
    app.setReplayPace(20);
    int contradictions = 0;
    ivu::Form::setShowHook([&](ivu::Form& form) {
        if (auto* d = qobject_cast<roamtrace::DistanceForm*>(&form)) {
            chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("N"));
            return;
        }
        auto* n = qobject_cast<NavigateForm*>(&form);
        ASSERT_NE(n, nullptr);
        TiledMapBrowser* view = n->tmb;
        const auto close = [n] { chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X")); };
        const QString centre = QStringLiteral("showing the centre of the maps");
        const QString old = QStringLiteral("No current fix: showing the last position, ");
        // Checked at every step of the wait: the centre said while a position is drawn.
        const auto said = [&] {
            view->repaint();
            if (view->currentPosition().has_value() && n->lGuide->text().contains(centre))
                ++contradictions;
            return n->lGuide->text();
        };
        if (!waitFor([&] { return said().startsWith(old); }, 20000, "the end of the outing"))
            return close();
        ASSERT_TRUE(view->currentPosition().has_value());
        EXPECT_NE(view->gpsStatus(), roamtrace::gpsutils::SerialGPSConnection::STATUS_OK);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral(" ([0-9]+ s|[0-9]+ min) old$")).match(n->lGuide->text()).hasMatch())
            << n->lGuide->text().toStdString();
        // The view shows the last position: it lies in the view, and the symbol is drawn on it.
        const QPoint at = view->viewPixelOf(const_cast<roamtrace::gpsutils::TrackPoint&>(*view->currentPosition()));
        EXPECT_TRUE(view->rect().contains(at)) << at.x() << "," << at.y();
        const QImage shot = view->grab().toImage();
        const QColor symbol = roamtrace::maputils::MapPens::PENPOSITION.color();
        int near = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) {
                const QPoint p = (at + QPoint(dx, dy)) * shot.devicePixelRatio();
                near += shot.rect().contains(p) && shot.pixelColor(p) == symbol ? 1 : 0;
            }
        EXPECT_GT(near, 0) << "no position symbol at the last position";
        close();
    });
    runApp(app);
    EXPECT_EQ(contradictions, 0);
}

} // namespace
