#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/render/MapRenderer.h"
#include "roamtrace/maputils/model/MapTileSplitter.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/SyntheticMap.h"

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <string>
#include <cmath>
#include <vector>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::GeoPoint;
using gpsutils::MapReferenceFile;
using testsupport::SyntheticMap;

class TiledMapTest : public ScratchDirTest {
protected:
    // A map of w x h pixels centred on scan pixel (cx, cy) of truth, at truth's scale times
    // zoom, as the reference file of name (its image a plain colour when colour is given).
    void writeMap(
        SyntheticMap& truth, const std::string& name, double cx, double cy, int w, int h, double zoom, QRgb colour = 0)
    {
        MapReferenceFile f;
        f.imageName = name + ".png";
        f.width = w;
        f.height = h;
        for (QPoint px : { QPoint(0, 0), QPoint(w - 1, h - 1) }) {
            GeoPoint p = truth.positionOf(cx + (px.x() - w / 2) / zoom, cy + (px.y() - h / 2) / zoom);
            f.points.emplace_back(p.lat, p.lon, px.x(), px.y());
        }
        ASSERT_TRUE(f.write(path(name + ".mpr")));
        if (colour != 0) {
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(colour);
            ASSERT_TRUE(img.save(qpath(name + ".png")));
        }
    }
    SyntheticMap myTruth{ 46.0, 7.0, 2000, 2000, 1.0 };
};

// A map across 180 degrees is found and drawn on both sides of it, and a map holding a pole is
// drawn at the pole: their bounds come from their whole edge, longitudes unwrapped.
TEST_F(TiledMapTest, MapsAcross180AndAtAPoleAreDrawn)
{
    struct Case {
        const char* name;
        double lat;
        double lon;
        std::vector<std::array<double, 2>> views; // latitude, longitude at the view's centre
    };
    const Case cases[] = {
        { "dateline", 10.0, 179.999, { { 10.0, 179.9985 }, { 10.0, -179.9985 }, { 10.0, 180.0 } } },
        { "pole", 89.999, 30.0, { { 89.9999, 0.0 }, { 89.9995, -150.0 }, { 89.998, 30.0 } } },
    };
    for (const Case& c : cases) {
        const std::string sub = c.name;
        std::filesystem::create_directories(path(sub));
        SyntheticMap truth(c.lat, c.lon, 400, 400, 0.5); // 800 m on a side
        ASSERT_TRUE(truth.codedImage().save(qpath(sub + "/m.png")));
        // Four corners: near a pole only the affine fit holds (north turns across the map).
        ASSERT_TRUE(truth.writeReference(path(sub + "/m.mpr").string(), "m.png",
            { QPoint(0, 0), QPoint(399, 0), QPoint(399, 399), QPoint(0, 399) }));
        TiledMap set(qpath(sub));
        ASSERT_EQ(set.mapCount(), 1) << sub;
        MapRenderer renderer(&set, QSize(64, 64));
        renderer.setBackground(QColor::fromRgb(SyntheticMap::BACKGROUND));
        renderer.setSmoothPixels(false);
        for (const auto& v : c.views) {
            MapReferencePoint centre;
            centre.lat = v[0];
            centre.lon = v[1];
            centre.altSeaLevel = 0.0;
            centre.iX = 32;
            centre.iY = 32;
            set.setMapCenter(centre);
            set.setScale(set.mapAt(0).dScPixelOnMeters);
            QImage frame;
            renderer.renderFrame(frame);
            int shown = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    QPoint px;
                    shown += SyntheticMap::decode(frame.pixel(x, y), px) ? 1 : 0;
                }
            }
            EXPECT_EQ(shown, 64 * 64) << sub << " seen from " << v[0] << "," << v[1];
        }
    }
}

TEST_F(TiledMapTest, ScaleChoicesAndOverviewDrawnUnderTheTile)
{
    // Three tiles of one scan at 1 px/m and an overview of the whole at a quarter of that.
    writeMap(myTruth, "scan_0_0", 250, 1000, 500, 2000, 1.0, qRgb(255, 0, 0));
    writeMap(myTruth, "scan_1_0", 750, 1000, 500, 2000, 1.0, qRgb(0, 255, 0));
    writeMap(myTruth, "scan_2_0", 1250, 1000, 500, 2000, 1.0, qRgb(0, 0, 255));
    writeMap(myTruth, "overview", 1000, 1000, 500, 500, 0.25, qRgb(9, 9, 9));
    TiledMap set(QString::fromStdString(myDir.string()));
    ASSERT_EQ(set.mapCount(), 4);
    EXPECT_NEAR(set.mapAt(0).dScPixelOnMeters, 0.25, 1e-3); // ascending scale
    EXPECT_NEAR(set.mapAt(3).dScPixelOnMeters, 1.0, 1e-3);
    // The mean centre lies in the middle tile.
    EXPECT_NEAR(set.dScPixelOnMeters, 0.25, 1e-3); // starts at the least detailed map
    EXPECT_NEAR(set.findCenterMinScale(), 1.0, 1e-3);
    EXPECT_NEAR(set.findCenterMaxScale(), 0.25, 1e-3);

    set.setScale(set.findCenterMinScale());
    MapRenderer renderer(&set, QSize(200, 200));
    renderer.setBackground(Qt::white);
    QImage view;
    renderer.renderFrame(view);
    const auto& used = set.findVisibleTiles(QRect(0, 0, 200, 200), TiledMap::DEFSCALERANGE);
    ASSERT_EQ(used.size(), 2u);
    EXPECT_NEAR(used.front()->dScPixelOnMeters, 0.25, 1e-3); // the overview first, the tile on top
    EXPECT_EQ(view.pixel(100, 100), qRgb(0, 255, 0));

    // Panning west past the tile's edge shows the next tile beside it.
    QPoint move(300, 0);
    renderer.pan(move);
    renderer.renderFrame(view);
    EXPECT_EQ(view.pixel(0, 100), qRgb(255, 0, 0));
    EXPECT_EQ(view.pixel(199, 100), qRgb(0, 255, 0));
}

TEST_F(TiledMapTest, ScaleRatioTwentyIsDrawnTwentyOneIsNot)
{
    writeMap(myTruth, "fine", 1000, 1000, 2000, 2000, 1.0);
    TiledMap set(QString::fromStdString(myDir.string()));
    ASSERT_EQ(set.mapCount(), 1);
    const double fine = set.mapAt(0).dScPixelOnMeters;
    set.gpCenter.iX = 50;
    set.gpCenter.iY = 50;
    const QRect area(0, 0, 100, 100);
    set.setScale(fine / 20.0);
    const int before = set.usageCount(0);
    EXPECT_EQ(set.findVisibleTiles(area, TiledMap::DEFSCALERANGE).size(), 1u);
    EXPECT_EQ(set.findVisibleTiles(area, TiledMap::DEFSCALERANGE).size(), 1u);
    EXPECT_EQ(set.usageCount(0), before + 2);
    set.setScale(fine / 21.0);
    EXPECT_TRUE(set.findVisibleTiles(area, TiledMap::DEFSCALERANGE).empty());
    EXPECT_EQ(set.usageCount(0), before + 1); // counted down
    set.setScale(fine * 21.0);
    EXPECT_TRUE(set.findVisibleTiles(area, TiledMap::DEFSCALERANGE).empty());
    EXPECT_EQ(set.findVisibleTiles(area, -1).size(), 1u);
}

TEST_F(TiledMapTest, CloserScaleTiePrefersTheFinerMap)
{
    writeMap(myTruth, "coarse", 1000, 1000, 500, 500, 0.5);
    writeMap(myTruth, "fine", 1000, 1000, 1000, 1000, 2.0);
    TiledMap set(QString::fromStdString(myDir.string()));
    ASSERT_EQ(set.mapCount(), 2);
    set.mapAt(0).dScPixelOnMeters = 0.5; // exact, so that both ratios are exactly 2
    set.mapAt(1).dScPixelOnMeters = 2.0;
    set.setScale(1.0);
    EXPECT_EQ(set.findCenterCloserScale(), 2.0);
    set.setScale(0.6);
    EXPECT_NEAR(set.findCenterCloserScale(), 0.5, 1e-3);
}

TEST_F(TiledMapTest, EmptyDirectoryDrawsBackgroundAndStillConverts)
{
    for (const QString& dir : { QString::fromStdString(myDir.string()), qpath("absent") }) {
        TiledMap set(dir);
        EXPECT_EQ(set.mapCount(), 0);
        EXPECT_EQ(set.findCenterMaxScale(), 1.0);
        EXPECT_EQ(set.findCenterMinScale(), 1.0);
        MapRenderer renderer(&set, QSize(40, 30));
        renderer.setBackground(QColor(1, 2, 3));
        QImage view;
        renderer.renderFrame(view);
        EXPECT_EQ(view.pixel(20, 15), qRgb(1, 2, 3));
        GeoPoint p;
        set.getPointFromMap(30, 15, p);
        EXPECT_NEAR(p.lat, 0.0, 1e-9);
        EXPECT_NEAR(p.lon, 10.0 / (GeoPoint::ER * 3.141592653589793 / 180.0), 1e-9); // 1 px/m
        QPoint move(5000, 5000);
        renderer.pan(move);
        EXPECT_EQ(move, QPoint(5000, 5000));
    }
}

// The set starts at the mean of its maps' centres, longitudes taken as one run cut in their
// widest gap: maps on both sides of 180 start at 180, not on the other side of the Earth, and
// at the scale of the map there; maps away from 180 keep the plain mean. Dragging then runs
// across 180 within the set's bounds.
TEST_F(TiledMapTest, MapsOnBothSidesOf180StartBetweenThem)
{
    struct Case {
        std::string name;
        std::vector<double> lons; // of the maps' centres; the first map's pixels are 25 m, the others' 50 m
        double start; // expected longitude of the start centre
    };
    const Case cases[] = {
        { "across", { 180.0, 179.7, -179.7 }, 180.0 }, { "east", { -179.5, -179.8, 179.9 }, -179.8 },
        { "away", { 10.0, 12.0, 11.0 }, 11.0 },
        { "apart", { 100.0, -100.0 }, 180.0 }, // 160 degrees apart across 180, 200 across 0
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(path(c.name));
        for (std::size_t k = 0; k < c.lons.size(); ++k) {
            SyntheticMap truth(10.0, c.lons[k], 1000, 1000, k == 0 ? 1.0 / 25 : 1.0 / 50);
            const std::string m = "m" + std::to_string(k);
            ASSERT_TRUE(truth.writeReference(path(c.name + "/" + m + ".mpr").string(), m + ".png",
                { QPoint(0, 0), QPoint(999, 0), QPoint(999, 999), QPoint(0, 999) }));
        }
        TiledMap set(qpath(c.name));
        ASSERT_EQ(set.mapCount(), static_cast<int>(c.lons.size())) << c.name;
        EXPECT_NEAR(std::remainder(set.gpCenter.lon - c.start, 360.0), 0.0, 1e-6) << c.name << " " << set.gpCenter.lon;
        EXPECT_NEAR(set.gpCenter.lat, 10.0, 1e-3) << c.name;
        EXPECT_LE(std::fabs(set.gpCenter.lon), 180.0) << c.name;
        if (c.name == "across") {
            // The map at 180 holds the start: its scale is the start's.
            EXPECT_NEAR(set.dScPixelOnMeters, 1.0 / 25, 1e-6);
            EXPECT_LE(set.myMaxLon - set.myMinLon, 1.2);
            // 20 km east across 180, within the set's bounds: not stopped.
            set.gpCenter.iX = 50;
            set.gpCenter.iY = 50;
            set.setScale(1.0 / 25);
            QPoint move(-800, 0);
            set.moveCenterLimited(move, QRect(0, 0, 100, 100));
            EXPECT_EQ(move, QPoint(-800, 0));
            EXPECT_NEAR(std::remainder(set.gpCenter.lon - 180.0, 360.0),
                20000.0 / (111120.0 * std::cos(10.0 * M_PI / 180)), 0.01)
                << set.gpCenter.lon;
        }
    }
}

TEST_F(TiledMapTest, CentreStopsAtTheNorthernEdge)
{
    writeMap(myTruth, "only", 1000, 1000, 400, 400, 1.0);
    TiledMap set(QString::fromStdString(myDir.string()));
    ASSERT_EQ(set.mapCount(), 1);
    set.setScale(set.findCenterMinScale());
    set.gpCenter.iX = 50;
    set.gpCenter.iY = 50;
    // The centre starts in the map's middle: 200 pixels below its northern edge.
    QPoint move(0, 300);
    set.moveCenterLimited(move, QRect(0, 0, 100, 100));
    EXPECT_EQ(move.x(), 0);
    EXPECT_NEAR(move.y(), 200, 1);
    EXPECT_NEAR(set.gpCenter.lat, set.myMaxLat, 1e-9);
    EXPECT_EQ(set.gpCenter.iX, 50);
    QPoint free(0, -50);
    set.moveCenterLimited(free, QRect(0, 0, 100, 100));
    EXPECT_EQ(free, QPoint(0, -50));
}

TEST_F(TiledMapTest, CountersKeepImagesOnScreenAndReleaseTheOthers)
{
    writeMap(myTruth, "left", 500, 1000, 1000, 2000, 1.0, qRgb(1, 1, 1));
    writeMap(myTruth, "right", 1500, 1000, 1000, 2000, 1.0, qRgb(2, 2, 2));
    TiledMap set(QString::fromStdString(myDir.string()));
    ASSERT_EQ(set.mapCount(), 2);
    set.setScale(1.0);
    MapRenderer renderer(&set, QSize(100, 100));
    QImage view;
    CalibratedMap& left = set.mapAt(set.mapAt(0).stMapFileName.endsWith("left.png") ? 0 : 1);
    CalibratedMap& right = set.mapAt(&left == &set.mapAt(0) ? 1 : 0);
    // Start inside "left" (the set's mean centre is on the border between both).
    QPoint move(300, 0);
    renderer.pan(move);
    renderer.renderFrame(view);
    renderer.renderFrame(view);
    EXPECT_TRUE(left.isImageInMemory()); // used on two frames in a row
    EXPECT_FALSE(right.isImageInMemory());
    EXPECT_EQ(view.pixel(50, 50), qRgb(1, 1, 1));
    move = QPoint(-600, 0);
    renderer.pan(move);
    renderer.renderFrame(view); // "left" off screen: released at once
    EXPECT_FALSE(left.isImageInMemory());
    renderer.renderFrame(view);
    EXPECT_TRUE(right.isImageInMemory());
    EXPECT_EQ(set.decodedMapCount(), 1);
    EXPECT_EQ(view.pixel(50, 50), qRgb(2, 2, 2));
}

TEST_F(TiledMapTest, MapEdgeInsideTheAreaLeavesBackgroundBesideIt)
{
    writeMap(myTruth, "only", 1000, 1000, 400, 400, 1.0, qRgb(0, 0, 200));
    TiledMap set(QString::fromStdString(myDir.string()));
    set.setScale(1.0);
    MapRenderer renderer(&set, QSize(100, 100));
    renderer.setBackground(Qt::white);
    QPoint move(-170, 0); // the map's right edge 30 pixels right of the view's centre
    renderer.pan(move);
    QImage view;
    renderer.renderFrame(view);
    int firstWhite = -1;
    for (int x = 0; x < 100 && firstWhite < 0; ++x) {
        if (view.pixel(x, 50) == qRgb(255, 255, 255)) {
            firstWhite = x;
        }
    }
    EXPECT_NEAR(firstWhite, 80, 1);
    EXPECT_EQ(view.pixel(firstWhite - 2, 50), qRgb(0, 0, 200));
    EXPECT_EQ(view.pixel(99, 99), qRgb(255, 255, 255));
}

// A split killed after its fourth tile leaves a half set and its journal: the next opening of
// the folder removes both, and a new split of the same base makes the whole set.
TEST_F(TiledMapTest, AKilledSplitIsRemovedWhenTheFolderIsOpenedNext)
{
    SyntheticMap truth(45.5, 6.25, 600, 480, 0.5);
    ASSERT_TRUE(truth.codedImage().save(qpath("scan.png")));
    ASSERT_TRUE(truth.writeReference(
        path("scan.mpr").string(), "scan.png", { QPoint(20, 10), QPoint(580, 470), QPoint(300, 30) }));
    std::filesystem::create_directories(path("tiles"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CalibratedMap scan(qpath("scan.png"));
        static_cast<void>(MapTileSplitter::split(scan, 3, qpath("tiles/scan"), [](const QString&, int done, int) {
            if (done == 4)
                ::raise(SIGKILL);
        }));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(path("tiles/scan_1_0.png")));
    ASSERT_TRUE(std::filesystem::exists(path("tiles/.scan.split")));

    TiledMap set(qpath("tiles"));
    EXPECT_EQ(set.mapCount(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(path("tiles")));
    ASSERT_FALSE(set.problems().isEmpty());
    EXPECT_NE(
        set.problems().join(QLatin1Char('\n')).indexOf(QLatin1String("unfinished split (3 x 3) were removed")), -1)
        << set.problems().join(QLatin1Char('\n')).toStdString();

    CalibratedMap scan(qpath("scan.png"));
    const auto split = MapTileSplitter::split(scan, 3, qpath("tiles/scan"));
    ASSERT_TRUE(split) << split.problem().text();
    EXPECT_FALSE(std::filesystem::exists(path("tiles/.scan.split")));
    EXPECT_EQ(TiledMap(qpath("tiles")).mapCount(), 9);
}

// Real pixels all the way: a coded scan calibrated from three points, split into tiles, read
// back as a set: every view pixel inside the map shows the scan pixel that lies at its position.
TEST_F(TiledMapTest, RoundTripThroughRealPixels)
{
    SyntheticMap truth(45.5, 6.25, 2000, 1600, 0.5); // 4 km x 3.2 km
    ASSERT_TRUE(truth.codedImage().save(qpath("scan.png")));
    ASSERT_TRUE(truth.writeReference(
        path("scan.mpr").string(), "scan.png", { QPoint(200, 100), QPoint(1800, 1500), QPoint(1000, 300) }));
    CalibratedMap scan(qpath("scan.png"));
    ASSERT_TRUE(scan.isCalibrated());
    std::filesystem::create_directories(path("tiles"));
    const auto split = MapTileSplitter::split(scan, 3, qpath("tiles/scan"));
    ASSERT_TRUE(split) << split.problem().text();
    EXPECT_TRUE(std::filesystem::exists(path("tiles/scan_2_2.png")));
    EXPECT_TRUE(std::filesystem::exists(path("tiles/scan_2_2.mpr")));

    // A split canceled after four tiles keeps none of them.
    std::filesystem::create_directories(path("canceled"));
    int done = 0;
    const auto canceled = MapTileSplitter::split(
        scan, 3, qpath("canceled/scan"), [&done](const QString&, int d, int) { done = d; },
        [&done] { return done == 4; });
    ASSERT_FALSE(canceled);
    const std::string error = canceled.problem().text();
    EXPECT_EQ(done, 4);
    EXPECT_NE(error.find("canceled"), std::string::npos) << error;
    EXPECT_NE(error.find("the tiles written before were removed"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(path("canceled")));

    TiledMap set(qpath("tiles"));
    ASSERT_EQ(set.mapCount(), 9);
    for (double zoom : { 1.0, 0.37, 2.5 }) {
        set.setScale(set.findCenterMinScale() * zoom);
        MapRenderer renderer(&set, QSize(480, 640));
        renderer.setBackground(QColor::fromRgb(SyntheticMap::BACKGROUND));
        renderer.setSmoothPixels(false); // the coded colours whole
        // Views at the centre and near two corners.
        for (QPoint drag : { QPoint(0, 0), QPoint(800, 600), QPoint(-1400, -1200) }) {
            QPoint move = drag * zoom;
            renderer.pan(move);
            QImage view;
            renderer.renderFrame(view);
            const double tolerance = 1.0 / std::min(zoom, 1.0) + 1e-9; // one view pixel
            int checked = 0;
            double worst = 0.0;
            for (int y = 0; y < view.height(); y += 3) {
                for (int x = 0; x < view.width(); x += 3) {
                    QPoint shown;
                    if (!SyntheticMap::decode(view.pixel(x, y), shown)) {
                        continue;
                    }
                    GeoPoint p;
                    set.getPointFromMap(x, y, p);
                    const QPointF expected = truth.pixelOf(p);
                    // The scan pixel covering that position.
                    const double dx = std::floor(expected.x() + 0.5) - shown.x();
                    const double dy = std::floor(expected.y() + 0.5) - shown.y();
                    worst = std::max({ worst, std::abs(dx), std::abs(dy) });
                    ++checked;
                }
            }
            EXPECT_GT(checked, 1000) << "zoom " << zoom;
            EXPECT_LE(worst, tolerance) << "zoom " << zoom << " drag " << drag.x() << "," << drag.y();
            renderer.pan(move *= -1);
        }
    }
}

} // namespace
} // namespace roamtrace::maputils::test
