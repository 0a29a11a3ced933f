#include "AppTestSupport.h"

#include "roamtrace/DemoRecording.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/model/DownloadArea.h"
#include "roamtrace/maputils/model/TileCache.h"
#include "roamtrace/maputils/model/TileMath.h"
#include "roamtrace/maputils/online/TileDownload.h"
#include "roamtrace/maputils/online/TileFetcher.h"
#include "roamtrace/maputils/view/OnlineTilesMenu.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "tests/support/LoopbackTileServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::maputils::OnlineTileLayer;
using roamtrace::maputils::TiledMapBrowser;
using roamtrace::maputils::TileDownload;
using roamtrace::maputils::TileMath;
using roamtrace::maputils::TileSource;
using roamtrace::testing::LoopbackTileServer;

namespace {

const QString kRecording = QStringLiteral(ROAMTRACE_SOURCE_DIR "/samples/demo-outing.nmea");
const QString kSamples = QStringLiteral(ROAMTRACE_BINARY_DIR "/samples");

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

// The share of the view's pixels that are the loopback's tile colours at a zoom level.
double tileShare(const QImage& image, int zoom)
{
    std::set<QRgb> colours;
    for (int x = 0; x < (1 << std::min(zoom, 16)) && colours.size() < 360; ++x) {
        colours.insert(QColor::fromHsv((x * 47 + zoom * 13) % 360, 60, 230).rgb());
    }
    for (int h = 0; h < 360; ++h) {
        colours.insert(QColor::fromHsv(h, 60, 230).rgb()); // every hue the server gives
    }
    qint64 hits = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 4) {
        for (int x = 0; x < rgb.width(); x += 4) {
            hits += colours.count(rgb.pixel(x, y) | 0xff000000u) ? 1 : 0;
        }
    }
    return static_cast<double>(hits) / ((rgb.width() / 4) * (rgb.height() / 4));
}

class NavigateOnlineTilesTest : public AppTest {
protected:
    void TearDown() override
    {
        roamtrace::gpsutils::SerialGPSConnection::isEmulating = false;
        AppTest::TearDown();
    }
    // One Navigate session of the demo at 480 x 640; work runs on the panel once a fix is in.
    void navigate(const std::function<void(NavigateForm&)>& work, QSize screen = QSize(480, 640),
        const QString& demoFolder = kSamples)
    {
        ivu::Screen::setSize(screen);
        MainApplication app;
        app.startDemo(kRecording, demoFolder);
        app.setReplayPace(50);
        ivu::Form::setShowHook([&](ivu::Form& form) {
            if (auto* d = qobject_cast<roamtrace::DistanceForm*>(&form)) {
                chooseMenuItem(d->bGoto, Qt::Key_F1, QStringLiteral("N"));
                return;
            }
            auto* n = qobject_cast<NavigateForm*>(&form);
            ASSERT_NE(n, nullptr);
            TiledMapBrowser* view = n->tmb;
            if (waitFor([view] { return view->currentPosition().has_value(); }, 15000, "a fix")) {
                work(*n);
            }
            chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X"));
        });
        runApp(app);
    }
};

// The tiles of a loopback server under the demo route, the attribution in the corner; then a
// corridor along the route downloaded for offline use, shown with the server stopped.
TEST_F(NavigateOnlineTilesTest, LoopbackTilesUnderTheRouteThenOfflineFromACorridorDownload)
{
    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    const TileSource source = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    std::vector<TileMath::Position> route;
    int zoom = 0;
    QString cache;

    navigate([&](NavigateForm& n) {
        TiledMapBrowser* view = n.tmb;
        ASSERT_TRUE(n.onlineMenu->show(source, OnlineTileLayer::Mode::Alone));
        view->setState(view->state() | TiledMapBrowser::STATE_DISPLAYWP);
        OnlineTileLayer* layer = view->onlineTiles();
        ASSERT_NE(layer, nullptr);
        cache = n.onlineMenu->cacheFile(source);
        // The first paint comes before any tile: it does not wait for the network.
        const int before = view->rebuildCount();
        view->repaint();
        ASSERT_TRUE(waitFor(
            [&] { return server.served() > 0 && layer->fetcher()->pending() == 0; }, 20000, "the view's tiles"));
        ASSERT_TRUE(waitFor([&] { return view->rebuildCount() > before + 1; }, 5000, "a redraw with the tiles"));
        view->repaint();
        QCoreApplication::processEvents();
        zoom = layer->zoomFor(view->getMap()->dScPixelOnMeters, 46.62);
        EXPECT_GT(tileShare(view->offScreenImage(), zoom), 0.5);
        EXPECT_EQ(layer->source().attribution, QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(n.grab().toImage().save(outDir + QStringLiteral("/navigate-online-tiles-480x640.png")));
        for (int i = 0; i < view->waypoints().getSize(); ++i) {
            auto* p = view->waypoints().getPointAt(i);
            route.push_back({ p->getLat(), p->getLon() });
        }
    });
    ASSERT_GE(route.size(), 2u);
    const auto shown = server.log();
    ASSERT_FALSE(shown.empty());

    // The corridor: 300 m each side of the route, at the zoom the view showed and two coarser.
    const QString offline = home.filePath(QStringLiteral("demo-corridor.mbtiles"));
    TileDownload download(source, offline);
    download.setCorridor(route, 300);
    download.setZooms(std::max(zoom - 2, 0), zoom);
    const auto plan = download.plan();
    ASSERT_TRUE(plan) << plan.problem().text();
    ASSERT_TRUE(plan->refusal.isEmpty());
    ivu::Job job;
    ASSERT_TRUE(job.start([&](ivu::Job::Control& c) { download.run(c); }));
    job.wait();
    EXPECT_EQ(download.outcome().failed, 0) << download.outcome().failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(download.outcome().fetched, static_cast<std::int64_t>(plan->tiles.size()));

    // The server log: a User-Agent on every request, two at most at once, no tile twice (the
    // download went to its own file, so only tiles shown and downloaded may repeat).
    std::map<std::string, int> viewAnswers;
    std::map<std::string, int> allAnswers;
    const auto log = server.log();
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].userAgent, roamtrace::maputils::TileFetcher::userAgent().toStdString());
        if (log[i].status == 200) {
            ++allAnswers[log[i].path];
            if (i < shown.size()) {
                ++viewAnswers[log[i].path];
            }
        }
    }
    for (const auto& [path, count] : viewAnswers) {
        EXPECT_EQ(count, 1) << path;
    }
    for (const auto& [path, count] : allAnswers) {
        EXPECT_LE(count, 2) << path;
    }
    EXPECT_LE(server.peakConnections(), 2);
    EXPECT_LE(server.peakRequests(), 2);
    server.stop();

    // Navigate again, the source's cache being the corridor's file, the server gone.
    QFile::remove(cache);
    ASSERT_TRUE(QFile::copy(offline, cache));
    navigate([&](NavigateForm& n) {
        TiledMapBrowser* view = n.tmb;
        ASSERT_TRUE(n.onlineMenu->show(source, OnlineTileLayer::Mode::Alone));
        view->repaint();
        QCoreApplication::processEvents();
        EXPECT_GT(tileShare(view->offScreenImage(), zoom), 0.5);
        EXPECT_TRUE(n.grab().toImage().save(outDir + QStringLiteral("/navigate-offline-corridor-480x640.png")));
    });
}

// Download for offline from the panel: refused with its reason for a source with
// OpenStreetMap's rules, naming the sources that allow it, before any request; then along the
// route for a source that allows it, the count and size offered first.
TEST_F(NavigateOnlineTilesTest, DownloadForOfflineSaysWhyItRefusesAndOffersCountAndSize)
{
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    TileSource strict = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    const TileSource osm = TileSource::openStreetMap();
    strict.name = QStringLiteral("Strict");
    strict.bulkDownload = false;
    strict.tileLimit = 1; // refused for anything but one tile at zoom 0 or more
    strict.rulesNote = osm.rulesNote;
    // Another address of the same server: two sources, two sets of tiles.
    TileSource open = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate() + "?open"));
    open.name = QStringLiteral("Open");
    navigate([&](NavigateForm& n) {
        ASSERT_TRUE(n.onlineMenu->show(strict, OnlineTileLayer::Mode::Alone));
        n.tmb->onlineTiles()->setOffline(true); // only the download may ask
        EXPECT_FALSE(n.onlineMenu->downloadForOffline()); // nothing chosen
        ASSERT_EQ(responder.chooseBoxes.size(), 1u);
        EXPECT_EQ(responder.chooseOffers[0],
            QStringList({ QStringLiteral("A rectangle..."), QStringLiteral("Along a GPX file...") }));
        const QString refused = responder.chooseBoxes[0].text;
        EXPECT_TRUE(refused.contains(QStringLiteral("Along the route: refused: Strict allows no bulk download")))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("tile usage policy"))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("The view: refused: "))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("Sources that allow it: OpenStreetMap, OpenTopoMap.")))
            << refused.toStdString();
        const std::size_t shown = server.log().size(); // the view's, not the download's
        EXPECT_LE(shown, 12u);
        responder.chooseBoxes.clear();
        responder.chooseOffers.clear();

        ASSERT_TRUE(n.onlineMenu->show(open, OnlineTileLayer::Mode::Alone));
        // The view's own requests answered first: one still on its way when the download asks
        // the same tile would be answered twice, which the count below would take for a fault.
        n.tmb->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(
            n.tmb->onlineTiles()->fetcher() == nullptr || n.tmb->onlineTiles()->fetcher()->pending() == 0, 30000);
        responder.choices.push_back(0); // along the route
        QSignalSpy done(n.onlineMenu, &roamtrace::maputils::OnlineTilesMenu::downloadFinished);
        ASSERT_TRUE(n.onlineMenu->downloadForOffline());
        ASSERT_EQ(responder.chooseOffers.size(), 1u);
        const QStringList offers = responder.chooseOffers[0];
        ASSERT_EQ(offers.size(), 4);
        EXPECT_TRUE(offers[0].startsWith(QStringLiteral("Along the route: "))) << offers[0].toStdString();
        EXPECT_TRUE(offers[0].endsWith(QStringLiteral(" MB"))) << offers[0].toStdString();
        EXPECT_TRUE(offers[1].startsWith(QStringLiteral("The view: "))) << offers[1].toStdString();
        ASSERT_TRUE(done.wait(30000));
        EXPECT_GT(server.served(), 0);
        // The view's own first requests may have brought some tiles in already: those the
        // download asks again only if changed.
        std::map<std::string, int> answered;
        for (const auto& r : server.log()) {
            if (r.status == 200) {
                EXPECT_EQ(++answered[r.path], 1) << r.path;
            }
        }
        EXPECT_LE(server.peakConnections(), 2);
    });
}

// The tiles of a download in the source's cache: all of them, kept when the cache is trimmed.
void expectAllCached(const QString& cache, const std::vector<roamtrace::maputils::TileId>& tiles)
{
    roamtrace::maputils::TileCache file;
    const auto opened = file.openReadOnly(cache);
    ASSERT_TRUE(opened) << opened.problem().text();
    for (const auto& t : tiles) {
        EXPECT_TRUE(file.contains(t)) << t.zoom << "/" << t.x << "/" << t.y;
        EXPECT_TRUE(file.isKept(t)) << t.zoom << "/" << t.x << "/" << t.y; // never trimmed
    }
}

// Download for offline at 240 x 320, a rectangle typed and a corridor along a GPX file chosen:
// the view's bounds offered to edit, the plan asked about before the first request, the tiles
// planned in the cache; a mistyped rectangle, a broken GPX file and a refused rectangle each
// say why, and nothing is asked of the server.
TEST_F(NavigateOnlineTilesTest, DownloadForOfflineOfARectangleOrAlongAGpxFile)
{
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    TileSource open = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    open.name = QStringLiteral("Open");
    TileSource strict = open;
    strict.name = QStringLiteral("Strict");
    strict.bulkDownload = false;
    strict.tileLimit = 1;
    const QString gpx = home.filePath(QStringLiteral("walk.gpx"));
    const QString broken = home.filePath(QStringLiteral("broken.gpx"));
    navigate(
        [&](NavigateForm& n) {
            ASSERT_TRUE(n.onlineMenu->show(open, OnlineTileLayer::Mode::Alone));
            n.tmb->repaint();
            QTRY_VERIFY_WITH_TIMEOUT(n.tmb->onlineTiles()->fetcher()->pending() == 0, 30000);
            const QString cache = n.onlineMenu->cacheFile(open);
            // The zooms planned: two coarser than the view at the area's latitude, one finer.
            const auto zooms = [&](double lat) {
                const int z = n.tmb->onlineTiles()->zoomFor(n.tmb->getMap()->dScPixelOnMeters, lat);
                return std::pair(std::max(z - 2, open.minZoom), std::min(z + 1, open.maxZoom));
            };

            // A rectangle: the view's bounds first, then a small one typed.
            responder.choices = { 2 };
            responder.typing = { QStringLiteral(" 46.61, 8.03 ,46.62,8.05") };
            responder.boxAnswers = { ivu::Responder::OK };
            QSignalSpy done(n.onlineMenu, &roamtrace::maputils::OnlineTilesMenu::downloadFinished);
            ASSERT_TRUE(n.onlineMenu->downloadForOffline());
            ASSERT_EQ(responder.chooseOffers.size(), 1u);
            EXPECT_EQ(responder.chooseOffers[0].value(2), QStringLiteral("A rectangle..."));
            EXPECT_EQ(responder.chooseOffers[0].value(3), QStringLiteral("Along a GPX file..."));
            ASSERT_EQ(responder.textQuestions.size(), 1u);
            const auto offered = roamtrace::maputils::DownloadArea::parseRectangle(responder.textQuestions[0].start);
            ASSERT_TRUE(offered.ok()) << responder.textQuestions[0].start.toStdString();
            auto here = *n.tmb->currentPosition();
            EXPECT_LT(offered->south, here.getLat());
            EXPECT_GT(offered->north, here.getLat());
            EXPECT_LT(offered->west, here.getLon());
            EXPECT_GT(offered->east, here.getLon());
            ASSERT_EQ(responder.boxes.size(), 1u);
            EXPECT_TRUE(responder.boxes[0].text.startsWith(QStringLiteral("The rectangle: ")))
                << responder.boxes[0].text.toStdString();
            EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral(" MB. Download them?")));
            ASSERT_TRUE(done.wait(30000));
            std::vector<roamtrace::maputils::TileId> tiles;
            for (int z = zooms(46.615).first; z <= zooms(46.615).second; ++z) {
                TileMath::areaTiles(46.61, 8.03, 46.62, 8.05, z, tiles);
            }
            expectAllCached(cache, tiles);

            // Along a GPX file the user chooses.
            QFile walk(gpx);
            ASSERT_TRUE(walk.open(QIODevice::WriteOnly));
            walk.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
                       "<trkpt lat=\"46.63\" lon=\"8.05\"/><trkpt lat=\"46.64\" lon=\"8.06\"/>"
                       "</trkseg></trk></gpx>\n");
            walk.close();
            responder.boxes.clear();
            responder.choices = { 3 };
            responder.files = { gpx };
            responder.boxAnswers = { ivu::Responder::OK };
            ASSERT_TRUE(n.onlineMenu->downloadForOffline());
            ASSERT_FALSE(responder.chooserFilters.empty());
            EXPECT_EQ(responder.chooserFilters.back(), QStringList({ QStringLiteral("GPX files (*.gpx)") }));
            ASSERT_EQ(responder.boxes.size(), 1u);
            EXPECT_TRUE(responder.boxes[0].text.startsWith(QStringLiteral("Along walk.gpx: ")))
                << responder.boxes[0].text.toStdString();
            ASSERT_TRUE(done.wait(30000));
            tiles.clear();
            for (int z = zooms(46.63).first; z <= zooms(46.63).second; ++z) {
                TileMath::corridorTiles({ { 46.63, 8.05 }, { 46.64, 8.06 } },
                    roamtrace::maputils::OnlineTilesMenu::CORRIDORMETRES, z, tiles);
            }
            expectAllCached(cache, tiles);

            // What is refused or mistaken says why, and nothing is asked of the server.
            QFile bad(broken);
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("<gpx><trk><trkseg><trkpt lat=\"46.7\"");
            bad.close();
            n.tmb->onlineTiles()->setOffline(true); // the view's own stale tiles asked no more
            QTRY_VERIFY_WITH_TIMEOUT(n.tmb->onlineTiles()->fetcher()->pending() == 0, 30000);
            std::size_t asked = server.log().size();
            struct Case {
                int choice;
                std::optional<QString> typed;
                QString file;
                QString said;
            };
            const Case cases[] = {
                { 2, QStringLiteral("46.61,8.03,46.62"), QString(), QStringLiteral("is no S,W,N,E in degrees") },
                { 2, QStringLiteral("46.62,8.03,46.61,8.05"), QString(),
                    QStringLiteral("is no south,west,north,east rectangle") },
                { 3, std::nullopt, broken, broken + QStringLiteral(": line ") },
            };
            for (const Case& c : cases) {
                responder.boxes.clear();
                responder.choices = { c.choice };
                responder.typing.clear();
                if (c.typed)
                    responder.typing.push_back(*c.typed);
                responder.files = { c.file };
                EXPECT_FALSE(n.onlineMenu->downloadForOffline());
                ASSERT_EQ(responder.boxes.size(), 1u) << c.said.toStdString();
                EXPECT_TRUE(responder.boxes[0].text.contains(c.said)) << responder.boxes[0].text.toStdString();
            }
            EXPECT_EQ(server.log().size(), asked);
            ASSERT_TRUE(n.onlineMenu->show(strict, OnlineTileLayer::Mode::Alone));
            n.tmb->onlineTiles()->setOffline(true);
            QTRY_VERIFY_WITH_TIMEOUT(n.tmb->onlineTiles()->fetcher()->pending() == 0, 30000);
            asked = server.log().size(); // the view's first tiles of Strict
            responder.boxes.clear();
            responder.choices = { 0 }; // the rectangle comes first once the route and view are refused
            responder.typing = { QStringLiteral("46.61,8.03,46.62,8.05") };
            EXPECT_FALSE(n.onlineMenu->downloadForOffline());
            ASSERT_EQ(responder.boxes.size(), 1u);
            EXPECT_TRUE(responder.boxes[0].text.startsWith(
                QStringLiteral("The rectangle: refused: Strict allows no bulk download")))
                << responder.boxes[0].text.toStdString();
            EXPECT_TRUE(responder.boxes[0].text.contains(QStringLiteral("Sources that allow it: ")));
            EXPECT_EQ(server.log().size(), asked);
        },
        QSize(240, 320));
}

// At 240 x 320 a download shows its progress in a box of its own, which fits; its Cancel stops
// the download, keeping the tiles on their way, and says so; the next download goes on where
// it stopped, no tile fetched twice.
TEST_F(NavigateOnlineTilesTest, DownloadShowsItsProgressInABoxWhoseCancelStopsIt)
{
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    TileSource open = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    open.name = QStringLiteral("Open");
    navigate(
        [&](NavigateForm& n) {
            ASSERT_TRUE(n.onlineMenu->show(open, OnlineTileLayer::Mode::Alone));
            n.tmb->repaint();
            QTRY_VERIFY_WITH_TIMEOUT(n.tmb->onlineTiles()->fetcher()->pending() == 0, 30000);
            EXPECT_EQ(n.onlineMenu->progressDialog(), nullptr);
            server.serveLimit = server.served() + 3; // then held until released
            responder.choices = { 1 }; // the view
            QSignalSpy done(n.onlineMenu, &roamtrace::maputils::OnlineTilesMenu::downloadFinished);
            ASSERT_TRUE(n.onlineMenu->downloadForOffline());
            QProgressDialog* box = n.onlineMenu->progressDialog();
            ASSERT_NE(box, nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(box->isVisible(), 5000);
            EXPECT_FALSE(box->isModal()); // the user navigates on
            EXPECT_LE(box->width(), 240);
            EXPECT_LE(box->height(), 320);
            EXPECT_TRUE(box->labelText().contains(QStringLiteral(" tiles of Open for use with no network")))
                << box->labelText().toStdString();
            QTRY_VERIFY_WITH_TIMEOUT(box->value() > 0, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(server.served() >= server.serveLimit.load(), 30000);
            EXPECT_LT(box->value(), box->maximum());
            auto* cancel = box->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
            responder.boxes.clear();
            QTest::mouseClick(cancel, Qt::LeftButton);
            server.serveLimit = -1;
            server.release(); // those held are hung up on, and fetched by the next download
            ASSERT_TRUE(done.wait(30000));
            EXPECT_EQ(n.onlineMenu->progressDialog(), nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(!responder.boxes.empty(), 5000);
            EXPECT_TRUE(responder.boxes.back().text.contains(
                QStringLiteral("canceled: choose Download for offline again to go on")))
                << responder.boxes.back().text.toStdString();

            responder.choices = { 1 };
            ASSERT_TRUE(n.onlineMenu->downloadForOffline());
            ASSERT_TRUE(done.wait(30000));
            std::map<std::string, int> answered;
            for (const auto& r : server.log()) {
                if (r.status == 200) {
                    EXPECT_EQ(++answered[r.path], 1) << r.path;
                }
            }
        },
        QSize(240, 320));
}

// The source chosen is remembered across restarts in "OnlineMap=": a settings file without the
// line is written back unchanged until one is chosen, the source is shown again at the next
// start, and choosing none leaves the line out again. A source no longer on offer is said
// and its line kept.
TEST_F(NavigateOnlineTilesTest, TheChosenSourceIsRememberedInTheSettings)
{
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    const auto writeSources = [&](const QByteArray& text) {
        QFile f(home.filePath(QStringLiteral("tilesources.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    writeSources("[Loop]\nurl=" + QByteArray::fromStdString(server.tileTemplate()) + "\n");
    QByteArray plain;
    {
        MainApplication app;
        static_cast<void>(app.readOptionsFile()); // none yet: the defaults
        static_cast<void>(app.getMyNavigateForm()); // its own lines written as in every session
        ASSERT_TRUE(app.writeOptionsFile());
        plain = readSettings();
    }
    ASSERT_FALSE(plain.contains("OnlineMap="));
    const auto item = [](NavigateForm& n, const QString& text) -> QAction* {
        for (QAction* a : n.menuShow->actions()) {
            if (QString(a->text()).remove(QLatin1Char('&')) == text) {
                return a;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
        return nullptr;
    };
    const auto session = [&](const std::function<void(MainApplication&, NavigateForm&)>& work) {
        MainApplication app;
        EXPECT_TRUE(app.readOptionsFile());
        NavigateForm& n = *app.getMyNavigateForm();
        work(app, n);
        ASSERT_TRUE(app.writeOptionsFile());
    };
    session([&](MainApplication&, NavigateForm& n) {
        EXPECT_EQ(n.tmb->onlineTiles(), nullptr);
        EXPECT_TRUE(item(n, QStringLiteral("No online map"))->isChecked());
    });
    EXPECT_EQ(readSettings(), plain);
    session([&](MainApplication&, NavigateForm& n) {
        QAction* loop = item(n, QStringLiteral("Loop"));
        ASSERT_NE(loop, nullptr);
        ASSERT_TRUE(n.onlineMenu->execute(loop->data().toString()));
        EXPECT_TRUE(loop->isChecked());
    });
    EXPECT_EQ(readSettings(), plain + "OnlineMap=Loop\n");
    session([&](MainApplication&, NavigateForm& n) {
        ASSERT_NE(n.tmb->onlineTiles(), nullptr);
        EXPECT_EQ(n.tmb->onlineTiles()->source().name, QStringLiteral("Loop"));
        EXPECT_TRUE(item(n, QStringLiteral("Loop"))->isChecked());
        EXPECT_FALSE(item(n, QStringLiteral("No online map"))->isChecked());
    });
    EXPECT_EQ(readSettings(), plain + "OnlineMap=Loop\n");
    writeSources("");
    ::testing::internal::CaptureStderr();
    session([&](MainApplication&, NavigateForm& n) { EXPECT_EQ(n.tmb->onlineTiles(), nullptr); });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no tile source is named \"Loop\""), std::string::npos) << said;
    EXPECT_EQ(readSettings(), plain + "OnlineMap=Loop\n");
    session([&](MainApplication&, NavigateForm& n) {
        ASSERT_TRUE(n.onlineMenu->execute(item(n, QStringLiteral("No online map"))->data().toString()));
    });
    EXPECT_EQ(readSettings(), plain);
}

// Online tiles and no calibrated map at all: the view lies at the position, not around 0 N 0 E
// where a set without maps starts, the tiles fill it, and no sentence over them claims that
// there are no maps; before the tiles were chosen, it did.
TEST_F(NavigateOnlineTilesTest, TilesWithoutCalibratedMapsShowThePositionAndClaimNoMissingMaps)
{
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    const TileSource source = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    const QDir demo(home.filePath(QStringLiteral("demo")));
    ASSERT_TRUE(demo.mkpath(QString::fromLatin1(roamtrace::DemoRecording::MAPSDIR))); // empty
    ASSERT_TRUE(QFile::copy(QDir(kSamples).filePath(QString::fromLatin1(roamtrace::DemoRecording::WAYPOINTS)),
        demo.filePath(QString::fromLatin1(roamtrace::DemoRecording::WAYPOINTS))));
    navigate(
        [&](NavigateForm& n) {
            TiledMapBrowser* view = n.tmb;
            ASSERT_EQ(view->getMap()->mapCount(), 0);
            EXPECT_TRUE(view->statusSentence().startsWith(QStringLiteral("No maps in ")))
                << view->statusSentence().toStdString();
            auto here = *view->currentPosition();
            EXPECT_NEAR(view->getMap()->gpCenter.getLat(), here.getLat(), 0.01);
            EXPECT_NEAR(view->getMap()->gpCenter.getLon(), here.getLon(), 0.01);
            roamtrace::gpsutils::GeoPoint middle;
            view->getMap()->getPointFromMap(view->width() / 2, view->height() / 2, middle);
            EXPECT_LT(middle.distance(here), view->width() / view->getMap()->dScPixelOnMeters);

            ASSERT_TRUE(n.onlineMenu->show(source, OnlineTileLayer::Mode::Alone));
            const QString said = view->statusSentence() + view->guidanceText();
            EXPECT_FALSE(said.contains(QStringLiteral("No maps"))) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("maps folder"))) << said.toStdString();
            OnlineTileLayer* layer = view->onlineTiles();
            const int before = view->rebuildCount();
            view->repaint();
            ASSERT_TRUE(waitFor(
                [&] { return server.served() > 0 && layer->fetcher()->pending() == 0; }, 20000, "the view's tiles"));
            ASSERT_TRUE(waitFor([&] { return view->rebuildCount() > before + 1; }, 5000, "a redraw with the tiles"));
            view->repaint();
            QCoreApplication::processEvents();
            const int zoom = layer->zoomFor(view->getMap()->dScPixelOnMeters, here.getLat());
            EXPECT_GT(tileShare(view->offScreenImage(), zoom), 0.5);
            // Every tile asked for lies near the position, none around 0 N 0 E.
            for (const auto& r : server.log()) {
                int z = 0;
                int x = 0;
                int y = 0;
                ASSERT_EQ(std::sscanf(r.path.c_str(), "/tiles/%d/%d/%d.png", &z, &x, &y), 3) << r.path;
                const double lon = x * 360.0 / (1 << z) - 180.0;
                EXPECT_NEAR(lon, here.getLon(), 1.0) << r.path;
            }
        },
        QSize(240, 320), demo.path());
}

} // namespace

// Many sources of the user's: the Show submenu offers them from one row in a box, so that its
// fingertip-tall rows still fit the smallest screen, and the source chosen there is shown.
TEST_F(NavigateOnlineTilesTest, ManySourcesAreOfferedInABoxAndTheShowMenuFitsTheScreen)
{
    LoopbackTileServer server;
    ASSERT_NE(server.port(), 0);
    QByteArray list;
    for (int i = 1; i <= 5; ++i) {
        list += "[Loop" + QByteArray::number(i) + "]\nurl=" + QByteArray::fromStdString(server.tileTemplate()) + "\n";
    }
    QFile f(home.filePath(QStringLiteral("tilesources.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(list);
    f.close();
    ivu::Screen::setSize({ 240, 320 });
    MainApplication app;
    static_cast<void>(app.readOptionsFile());
    NavigateForm& n = *app.getMyNavigateForm();
    QAction* chooser = nullptr;
    for (QAction* a : n.menuShow->actions()) {
        const QString text = QString(a->text()).remove(QLatin1Char('&'));
        EXPECT_FALSE(text.startsWith(QStringLiteral("Loop"))) << "a row per source: " << text.toStdString();
        if (text == QStringLiteral("Online map\u2026"))
            chooser = a;
    }
    ASSERT_NE(chooser, nullptr);
    EXPECT_LE(n.menuShow->sizeHint().height(), 320);

    responder.choices = { 5 }; // after the two built-in sources: Loop4
    ASSERT_TRUE(n.onlineMenu->execute(chooser->data().toString()));
    ASSERT_EQ(responder.chooseOffers.size(), 1u);
    ASSERT_EQ(responder.chooseOffers[0].value(5), QStringLiteral("Loop4"));
    ASSERT_NE(n.tmb->onlineTiles(), nullptr);
    EXPECT_EQ(n.tmb->onlineTiles()->source().name, QStringLiteral("Loop4"));
    EXPECT_TRUE(chooser->isChecked());

    responder.choices = {}; // cancelled: the source stays
    ASSERT_TRUE(n.onlineMenu->execute(chooser->data().toString()));
    ASSERT_NE(n.tmb->onlineTiles(), nullptr);
    EXPECT_TRUE(chooser->isChecked());
}
