#include "AppTestSupport.h"

#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/import/MapImporter.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

using roamtrace::MainApplication;
using roamtrace::NavigateForm;
using roamtrace::gpsutils::GeoPoint;
using roamtrace::maputils::CalibratedMap;
using roamtrace::maputils::MapImporter;
using roamtrace::maputils::TiledMapBrowser;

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

struct Kind {
    const char* name;
    const char* file; // what is imported, made from the demo overview in the source folder
};
// Named in test lists by its kind, not by its bytes.
void PrintTo(const Kind& k, std::ostream* os)
{
    *os << k.name;
}

class NavigateImportedMapsTest : public AppTest, public ::testing::WithParamInterface<Kind> {
protected:
    void TearDown() override
    {
        roamtrace::gpsutils::SerialGPSConnection::isEmulating = false;
        AppTest::TearDown();
    }
    void sh(const QString& dir, const std::string& command)
    {
        const std::string line = "cd '" + dir.toStdString() + "' && " + command;
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }
};

// The demo overview, georeferenced by GDAL as a UTM GeoTIFF (warped off north by the grid), as
// a scan with an OziExplorer .map of its four corners, or as an MBTiles pack, imported into a
// maps folder of its own: the demo opens Navigate on it and the route's waypoints and the
// position are drawn where the map shows the outing's trail. Screenshots go to the build tree.
TEST_P(NavigateImportedMapsTest, DemoRouteIsDrawnOnTheImportedMap)
{
    const Kind& kind = GetParam();
    const QString src = home.filePath(QStringLiteral("src"));
    const QString samples = home.filePath(QStringLiteral("samples"));
    const QString maps = samples + QStringLiteral("/demo-maps");
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(QDir().mkpath(maps));
    ASSERT_TRUE(
        QFile::copy(kSamples + QStringLiteral("/demo-waypoints.txt"), samples + QStringLiteral("/demo-waypoints.txt")));
    ASSERT_TRUE(
        QFile::copy(kSamples + QStringLiteral("/demo-maps/overview.png"), src + QStringLiteral("/overview.png")));

    CalibratedMap overview(kSamples + QStringLiteral("/demo-maps/overview.mpr"));
    ASSERT_TRUE(overview.isCalibrated());
    const int w = overview.imgW;
    const int h = overview.imgH;
    // The corners' positions as the map model has them (pixel centres).
    GeoPoint corner[4];
    const int px[4][2] = { { 0, 0 }, { w - 1, 0 }, { w - 1, h - 1 }, { 0, h - 1 } };
    for (int i = 0; i < 4; ++i) {
        overview.getPointFromMap(px[i][0], px[i][1], corner[i]);
    }
    char ullr[200];
    // Half a pixel out to the raster's outer edges, in degrees.
    const double dLon = (corner[1].lon - corner[0].lon) / (w - 1) / 2;
    const double dLat = (corner[0].lat - corner[3].lat) / (h - 1) / 2;
    std::snprintf(ullr, sizeof ullr, "%.9f %.9f %.9f %.9f", corner[0].lon - dLon, corner[0].lat + dLat,
        corner[2].lon + dLon, corner[2].lat - dLat);
    const std::string ll = std::string("gdal_translate -q -a_srs EPSG:4326 -a_ullr ") + ullr + " overview.png ll.tif";
    const QString kindName = QString::fromLatin1(kind.name);
    if (kindName == QLatin1String("GeoTiff")) {
        sh(src, ll + " && gdalwarp -q -t_srs EPSG:32632 -r bilinear ll.tif utm.tif");
    } else if (kindName == QLatin1String("OziMap")) {
        std::string text =
            "OziExplorer Map Data File Version 2.2\r\nDemo\r\nC:\\Maps\\overview.png\r\n1 ,Map Code,\r\n"
            "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\nReserved 2\r\n"
            "Magnetic Variation,,,E\r\nMap Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\r\n";
        for (int i = 0; i < 4; ++i) {
            char line[200];
            std::snprintf(line, sizeof line,
                "Point%02d,xy,%5d,%5d,in, deg,%4d,%10.6f,N,%4d,%10.6f,E, grid,   ,           ,           ,N\r\n", i + 1,
                px[i][0], px[i][1], static_cast<int>(corner[i].lat),
                (corner[i].lat - static_cast<int>(corner[i].lat)) * 60.0, static_cast<int>(corner[i].lon),
                (corner[i].lon - static_cast<int>(corner[i].lon)) * 60.0);
            text += line;
        }
        text += "IWH,Map Image Width/Height," + std::to_string(w) + "," + std::to_string(h) + "\r\n";
        QFile f(src + QStringLiteral("/demo.map"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.c_str());
    } else {
        sh(src,
            ll + " && gdal_translate -q -of MBTILES -co TILE_FORMAT=PNG -co RESAMPLING=BILINEAR ll.tif demo.mbtiles");
    }
    MapImporter importer(maps);
    ASSERT_EQ(importer.importFile(src + QLatin1Char('/') + QString::fromLatin1(kind.file)), MapImporter::Status::Done)
        << importer.problem().text();

    const QString outDir = QStringLiteral(ROAMTRACE_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(outDir));
    ivu::Screen::setSize({ 480, 640 });
    MainApplication app;
    app.startDemo(kRecording, samples);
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
        const auto close = [n] { chooseMenuItem(n->bGoto, Qt::Key_F1, QStringLiteral("X")); };
        EXPECT_GE(view->getMap()->mapCount(), 1);
        if (!waitFor(
                [view] {
                    return view->currentPosition().has_value() &&
                        view->gpsStatus() == roamtrace::gpsutils::SerialGPSConnection::STATUS_OK;
                },
                15000, "a fix"))
            return close();
        chooseMenuItem(n->pdMapActions, Qt::Key_F2, QStringLiteral("MIN"));
        GeoPoint start = *view->currentPosition();
        if (!waitFor([&] { return GeoPoint(*view->currentPosition()).distance(start) > 40; }, 10000, "a move of 40 m"))
            return close();
        QCoreApplication::processEvents();
        const QPoint at = view->viewPixelOf(const_cast<roamtrace::gpsutils::TrackPoint&>(*view->currentPosition()));
        ASSERT_TRUE(view->rect().contains(at));
        const QImage& image = view->offScreenImage();
        EXPECT_NE(image.pixelColor(at + QPoint(10, 10)), view->palette().color(view->backgroundRole()));
        const QString file = QStringLiteral("%1/imported-%2-navigate.png").arg(outDir, kindName);
        EXPECT_TRUE(n->grab().toImage().save(file));
        close();
    });
    runApp(app);
    EXPECT_EQ(navigated, 1);
    EXPECT_TRUE(responder.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NavigateImportedMapsTest,
    ::testing::Values(Kind{ "GeoTiff", "utm.tif" }, Kind{ "OziMap", "demo.map" }, Kind{ "Mbtiles", "demo.mbtiles" }),
    [](const ::testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

} // namespace
