// Imports of the maps people already have, checked against GDAL's own tools: the test data
// are made with gdal_create, gdal_translate (-a_srs, -a_ullr, -of MBTILES) and sqlite3, and
// every position is compared with gdaltransform's.
//
// Positions are read through an affine fit of the written reference points in the plane
// tangent at the map centre (TangentPlaneFit), which is how the map model draws a map with
// three or more reference points; north-up imports (MBTiles blocks, warped rasters) are also
// checked through CalibratedMap as it stands.
#include "tests/roamtrace/maputils/MapTestSupport.h"

#include "tests/support/CommandRun.h"

#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/import/MapImporter.h"
#include "roamtrace/maputils/import/MbtilesImporter.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/model/MbtilesBlock.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::GeoPoint;
using gpsutils::MapReferenceFile;
using gpsutils::TangentPlaneFit;
using Status = MapImporter::Status;

class MapImporterTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        std::filesystem::create_directories(path("out"));
    }
    void sh(const std::string& command)
    {
        const auto r = roamtrace::testing::runCommand("(cd '" + myDir.string() + "' && " + command + ")", myDir);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    }
    // gdaltransform of pixel-corner coordinates (x y per entry) to WGS 84 longitude, latitude.
    std::vector<std::array<double, 2>> gdalPositions(
        const std::string& raster, const std::vector<std::array<double, 2>>& pixels, const std::string& options = "")
    {
        std::ostringstream in;
        in.precision(17);
        for (const auto& p : pixels) {
            in << p[0] << ' ' << p[1] << '\n';
        }
        write("pixels.txt", in.str());
        const auto r = roamtrace::testing::runCommand("(cd '" + myDir.string() + "' && gdaltransform " + options +
                " -t_srs EPSG:4326 " + raster + " < pixels.txt)",
            myDir);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::array<double, 2>> out;
        std::istringstream text(r.out);
        double lon = 0, lat = 0, z = 0;
        while (text >> lon >> lat >> z) {
            out.push_back({ lon, lat });
        }
        EXPECT_EQ(out.size(), pixels.size());
        return out;
    }
    // The fit of a written reference file, as the map model computes it from its points.
    static bool fitOf(const std::filesystem::path& mpr, TangentPlaneFit& fit, MapReferenceFile& ref)
    {
        if (!ref.read(mpr).ok()) {
            return false;
        }
        std::vector<TangentPlaneFit::Sample> samples;
        for (auto& p : ref.points) {
            samples.push_back({ static_cast<double>(p.iX), static_cast<double>(p.iY), GeoPoint(p.lat, p.lon, 0.0) });
        }
        return fit.fit(samples.back().position, ref.width / 2, ref.height / 2, samples);
    }
    // 100 random pixels of a w x h raster: the imported map's pixel of gdaltransform's position
    // of each lies within 1 px of it.
    void expectWithinOnePixel(
        const std::string& raster, const std::string& mpr, int w, int h, const std::string& options = "")
    {
        TangentPlaneFit fit;
        MapReferenceFile ref;
        ASSERT_TRUE(fitOf(path(mpr), fit, ref));
        ASSERT_EQ(ref.width, w);
        ASSERT_EQ(ref.height, h);
        std::mt19937 rng(24);
        std::uniform_int_distribution<int> dx(0, w - 1);
        std::uniform_int_distribution<int> dy(0, h - 1);
        std::vector<std::array<double, 2>> pixels;
        for (int i = 0; i < 100; ++i) {
            pixels.push_back({ static_cast<double>(dx(rng)), static_cast<double>(dy(rng)) });
        }
        std::vector<std::array<double, 2>> corners;
        for (const auto& p : pixels) {
            corners.push_back({ p[0] + 0.5, p[1] + 0.5 }); // GDAL counts from the pixel's corner
        }
        const auto geo = gdalPositions(raster, corners, options);
        ASSERT_EQ(geo.size(), pixels.size());
        double worst = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            GeoPoint pos(geo[i][1], geo[i][0], 0.0);
            double x = 0, y = 0;
            fit.pixelOf(pos, x, y);
            worst = std::max(worst, std::hypot(x - pixels[i][0], y - pixels[i][1]));
        }
        EXPECT_LE(worst, 1.0) << raster;
    }

    MapImporter::Status import(const std::string& file)
    {
        importer = std::make_unique<MapImporter>(qpath("out"));
        return importer->importFile(qpath(file));
    }
    int filesIn(const std::string& dir) const
    {
        return static_cast<int>(QDir(qpath(dir)).entryList(QDir::Files | QDir::Hidden).size());
    }

    std::unique_ptr<MapImporter> importer;
};

TEST_F(MapImporterTest, UtmGeoTiffAwayFromTheCentralMeridianIsCalibratedAsItStands)
{
    // 12 km of UTM zone 32 around 11.7 E, 2.7 degrees from the central meridian: the grid is
    // turned by 2 degrees against north, which the affine fit takes.
    sh("gdal_create -q -of GTiff -outsize 1200 900 -bands 3 -burn 90 -burn 160 -burn 60 blank.tif && "
       "gdal_translate -q -a_srs EPSG:32632 -a_ullr 700000 5300000 712000 5291000 blank.tif utm.tif");
    ASSERT_EQ(import("utm.tif"), Status::Done) << importer->problem().text();
    EXPECT_FALSE(importer->warped());
    EXPECT_LE(importer->fitResidual(), MapImporter::FITTOLERANCE);
    EXPECT_EQ(importer->written(), QStringList({ qpath("out/utm.png"), qpath("out/utm.mpr") }));
    EXPECT_EQ(QImage(qpath("out/utm.png")).size(), QSize(1200, 900));
    expectWithinOnePixel("utm.tif", "out/utm.mpr", 1200, 900);
}

// A GeoTIFF georeferenced by ground control points only, as a GIS writes a scan it
// georeferenced: calibrated by the least-squares affine fit, within a pixel of GDAL's own fit
// of the points; the points' residuals are the import's.
TEST_F(MapImporterTest, GcpOnlyGeoTiffIsCalibratedByTheFitOfItsPoints)
{
    // 10 m pixels turned a little against the UTM grid; the fifth point is 3 m off the others' fit.
    sh("gdal_create -q -of GTiff -outsize 1000 800 -bands 3 -burn 90 -burn 160 -burn 60 blank.tif && "
       "gdal_translate -q -a_srs EPSG:32632 -gcp 0 0 700000 5300000 -gcp 1000 0 710000 5299800 "
       "-gcp 0 800 700100 5292000 -gcp 1000 800 710100 5291800 -gcp 500 400 705053 5295900 blank.tif gcp.tif");
    ASSERT_EQ(import("gcp.tif"), Status::Done) << importer->problem().text();
    EXPECT_FALSE(importer->warped());
    EXPECT_GT(importer->fitResidual(), 0.05);
    EXPECT_LT(importer->fitResidual(), 0.5);
    EXPECT_EQ(importer->written(), QStringList({ qpath("out/gcp.png"), qpath("out/gcp.mpr") }));
    expectWithinOnePixel("gcp.tif", "out/gcp.mpr", 1000, 800);
    // Each point's residual: the fit leaves four fifths of the fifth point's 3 m on it (the
    // centre's leverage is 1/5) and a fifth on each corner, in pixels of 10 m.
    const auto& points = importer->controlPoints();
    ASSERT_EQ(points.size(), 5u);
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double metres = k == 4 ? 2.4 : 0.6;
        EXPECT_NEAR(points[k].metres, metres, 0.1) << k;
        EXPECT_NEAR(points[k].pixels, metres / 10.0, 0.01) << k;
    }
    EXPECT_EQ(points[4].pixel, 500.0);
    EXPECT_EQ(points[4].line, 400.0);
    const QStringList lines = importer->controlPointLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ground control point 1 (pixel 0, line 0): 0.1 px, 0.")) &&
        lines[0].endsWith(QStringLiteral(" m")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("ground control point 5 (pixel 500, line 400): 0.2 px, 2.")) &&
        lines[4].endsWith(QStringLiteral(" m (largest)")))
        << lines[4].toStdString();

    // Two points are no map, in words.
    sh("gdal_translate -q -a_srs EPSG:32632 -gcp 0 0 700000 5300000 -gcp 1000 800 710100 5291800 blank.tif two.tif");
    EXPECT_EQ(import("two.tif"), Status::Failed);
    EXPECT_TRUE(QString::fromStdString(importer->problem().text()).contains(QStringLiteral("2 ground control points")))
        << importer->problem().text();
}

// Drone orthophotos: pixels of 2 and 1 cm, where the reference file's 6 decimals of a degree
// (up to 8 cm) would put a corner pixels off.
TEST_F(MapImporterTest, CentimetrePixelsImportWithinAPixel)
{
    struct Case {
        const char* name;
        const char* ullr;
        int w;
        int h;
    };
    const Case cases[] = {
        { "drone2cm", "500000 5300000 500060 5299960", 3000, 2000 },
        { "drone1cm", "612345 5123456 612365 5123441", 2000, 1500 },
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        sh("gdal_create -q -of GTiff -outsize " + std::to_string(c.w) + " " + std::to_string(c.h) + " -bands 3 " +
            name + "0.tif && gdal_translate -q -a_srs EPSG:32632 -a_ullr " + c.ullr + " " + name + "0.tif " + name +
            ".tif");
        ASSERT_EQ(import(name + ".tif"), Status::Done) << importer->problem().text();
        EXPECT_FALSE(importer->warped()) << name;
        EXPECT_LE(importer->fitResidual(), MapImporter::FITTOLERANCE) << name;
        expectWithinOnePixel(name + ".tif", "out/" + name + ".mpr", c.w, c.h);
    }
}

TEST_F(MapImporterTest, RasterTooLargeForAFlatFitIsWarpedNorthUpOnce)
{
    // 600 km of UTM: the Earth's curvature alone puts an affine fit pixels off.
    sh("gdal_create -q -of GTiff -outsize 1500 1500 -bands 1 -burn 100 blank.tif && "
       "gdal_translate -q -a_srs EPSG:32632 -a_ullr 300000 5500000 900000 4900000 blank.tif big.tif");
    ASSERT_EQ(import("big.tif"), Status::Done) << importer->problem().text();
    EXPECT_TRUE(importer->warped());
    EXPECT_LE(importer->fitResidual(), MapImporter::FITTOLERANCE);
    ASSERT_TRUE(std::filesystem::exists(path("out/big_northup.mpr")));
    // North up on the map model's sphere: the map as it stands places the source's corners
    // where the warp put them (the warped raster is no bigger than the source's bounding box).
    CalibratedMap map(qpath("out/big_northup.mpr"));
    ASSERT_TRUE(map.isCalibrated());
    const auto geo = gdalPositions("big.tif", { { 0, 0 }, { 1500, 1500 } });
    ASSERT_EQ(geo.size(), 2u);
    GeoPoint nw(geo[0][1], geo[0][0], 0.0);
    GeoPoint se(geo[1][1], geo[1][0], 0.0);
    const QPoint a = map.getMapPointFromPosition(nw);
    const QPoint b = map.getMapPointFromPosition(se);
    EXPECT_GE(a.y(), -1);
    EXPECT_LE(b.y(), map.imgH + 1);
    EXPECT_LT(a.x(), b.x());
}

TEST_F(MapImporterTest, WorldFileWithPrjIsCopiedAndCalibrated)
{
    sh("gdal_create -q -of GTiff -outsize 640 480 -bands 3 -burn 200 blank.tif && "
       "gdal_translate -q -of PNG -a_srs EPSG:32633 -a_ullr 400000 5000000 406400 4995200 "
       "-co WORLDFILE=YES blank.tif scan.png && gdalsrsinfo -o wkt_esri EPSG:32633 > scan.prj && "
       "rm -f scan.png.aux.xml && mv scan.wld scan.pgw");
    ASSERT_EQ(import("scan.png"), Status::Done) << importer->problem().text();
    EXPECT_EQ(slurp(path("out/scan.png")), slurp(path("scan.png")));
    // gdaltransform reads the same world file; the .prj it is told.
    expectWithinOnePixel("scan.png", "out/scan.mpr", 640, 480, "-s_srs EPSG:32633");
}

// Strips of any shape: 40 and 200 times longer than wide, across and down, turned by the UTM
// grid's 2 degrees against north; fitted, not warped, and drawn by the fit.
TEST_F(MapImporterTest, StripsOfAnyShapeImportWithinAPixel)
{
    struct Case {
        const char* name;
        int w;
        int h;
        const char* ullr;
    };
    const Case cases[] = {
        { "across", 4000, 100, "700000 5300000 740000 5299000" },
        { "down", 50, 10000, "700000 5300000 700100 5280000" },
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        sh("gdal_create -q -of GTiff -outsize " + std::to_string(c.w) + " " + std::to_string(c.h) + " -bands 1 " +
            name + "0.tif && gdal_translate -q -a_srs EPSG:32632 -a_ullr " + c.ullr + " " + name + "0.tif " + name +
            ".tif");
        ASSERT_EQ(import(name + ".tif"), Status::Done) << importer->problem().text();
        EXPECT_FALSE(importer->warped()) << name;
        expectWithinOnePixel(name + ".tif", "out/" + name + ".mpr", c.w, c.h);
        EXPECT_EQ(CalibratedMap(qpath("out/" + name + ".png")).fit(), CalibratedMap::Fit::AFFINE) << name;
    }
}

// A world or hemisphere raster cannot lie on one flat map: it is cut into parts of at most 60
// degrees of arc along its middle row and column (a world: 6 x 3, a hemisphere from 0 to 90
// north: 3 x 2), each imported north up. Every part is checked by its colours: the source's
// red grows with the column and green with the row, so that a pixel of a part tells which
// source pixel it was drawn from; at positions all over the Earth but the poles and 180
// degrees, the part's pixel there was drawn from the source pixel there, within a pixel of
// the ground (and the rounding of 8-bit colour).
TEST_F(MapImporterTest, WorldAndHemisphereRastersAreCutIntoNorthUpParts)
{
    constexpr int W = 180;
    constexpr int H = 90;
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            ppm += static_cast<char>(std::lround(x * 255.0 / (W - 1)));
            ppm += static_cast<char>(std::lround(y * 255.0 / (H - 1)));
            ppm += static_cast<char>(0);
        }
    }
    write("ramp.ppm", ppm);
    sh("gdal_translate -q -a_srs EPSG:4326 -a_ullr -180 90 180 -90 ramp.ppm world.tif && "
       "gdal_translate -q -a_srs EPSG:4326 -a_ullr 0 90 180 0 ramp.ppm hemisphere.tif");
    struct Case {
        std::string name;
        int rows, columns;
        double west, north, east, south; // of the source
    };
    for (const Case& c : { Case{ "world", 3, 6, -180, 90, 180, -90 }, Case{ "hemisphere", 2, 3, 0, 90, 180, 0 } }) {
        std::filesystem::remove_all(path("out"));
        std::filesystem::create_directories(path("out"));
        ASSERT_EQ(import(c.name + ".tif"), Status::Done) << importer->problem().text();
        EXPECT_TRUE(importer->warped());
        std::vector<std::unique_ptr<CalibratedMap>> parts;
        std::vector<QImage> images;
        for (int r = 1; r <= c.rows; ++r) {
            for (int k = 1; k <= c.columns; ++k) {
                const std::string mpr =
                    "out/" + c.name + "_" + std::to_string(r) + "_" + std::to_string(k) + "_northup.mpr";
                ASSERT_TRUE(std::filesystem::exists(path(mpr))) << mpr;
                parts.push_back(std::make_unique<CalibratedMap>(qpath(mpr)));
                ASSERT_TRUE(parts.back()->isCalibrated()) << mpr;
                images.push_back(QImage(qpath(mpr).replace(QStringLiteral(".mpr"), QStringLiteral(".png"))));
                ASSERT_FALSE(images.back().isNull()) << mpr;
            }
        }
        EXPECT_EQ(importer->written().size(), 2 * c.rows * c.columns) << c.name;
        const double dx = (c.east - c.west) / W; // degrees per source pixel
        const double dy = (c.north - c.south) / H;
        int checked = 0;
        double worst = 0.0;
        for (double lat = c.south + 2.5; lat < c.north && lat <= 87.5; lat += 5.0) {
            if (lat < -87.5) {
                continue;
            }
            for (double lon = c.west + 4.0; lon < c.east - 3.0; lon += 5.0) {
                GeoPoint at(lat, lon, 0.0);
                at.computeCartesian();
                bool covered = false;
                for (std::size_t m = 0; m < parts.size(); ++m) {
                    // Within its bounds: the plane of a part holds the far side of the Earth too.
                    const CalibratedMap& part = *parts[m];
                    const double partLon = part.gpCenter.lon + std::remainder(lon - part.gpCenter.lon, 360.0);
                    if (lat < part.minLat || lat > part.maxLat || partLon < part.minLon || partLon > part.maxLon) {
                        continue;
                    }
                    gpsutils::GeoDirection scratch;
                    const QPointF px = parts[m]->pixelOf(at, scratch);
                    const QPoint p(static_cast<int>(std::lround(px.x())), static_cast<int>(std::lround(px.y())));
                    if (!images[m].rect().contains(p) || qAlpha(images[m].pixel(p)) < 255) {
                        continue;
                    }
                    covered = true;
                    // The map's position of its pixel there is the position (the model's two
                    // conversions agree, also 30 degrees from the part's centre).
                    GeoPoint back;
                    parts[m]->positionOf(px.x(), px.y(), back);
                    GeoPoint atCopy(lat, lon, 0.0);
                    atCopy.computeCartesian();
                    back.computeCartesian();
                    EXPECT_LT(back.distance(atCopy), 1.0) << c.name << " part " << m << " at " << lat << "," << lon;
                    const QRgb v = images[m].pixel(p);
                    const double sx = qRed(v) * (W - 1) / 255.0; // the source pixel it was drawn from
                    const double sy = qGreen(v) * (H - 1) / 255.0;
                    const double ex = (lon - c.west) / dx - 0.5; // the source pixel at the position
                    const double ey = (c.north - lat) / dy - 0.5;
                    const double off = std::hypot((sx - ex) * std::cos(lat * std::numbers::pi / 180.0), sy - ey);
                    worst = std::max(worst, off);
                    EXPECT_LE(off, 1.0 + 0.5 * (W - 1) / 255.0)
                        << c.name << " part " << m << " at " << lat << "," << lon;
                    ++checked;
                }
                EXPECT_TRUE(covered) << c.name << " " << lat << "," << lon;
            }
        }
        EXPECT_GT(checked, 100) << c.name;
        EXPECT_LE(worst, 1.0 + 0.5 * (W - 1) / 255.0) << c.name;
    }

    // Too few pixels to cut into parts: refused with the true reason, naming the source.
    sh("gdal_create -q -of GTiff -outsize 8 4 -bands 1 b.tif && "
       "gdal_translate -q -a_srs EPSG:4326 -a_ullr -180 90 180 -90 b.tif tiny.tif");
    std::filesystem::remove_all(path("out"));
    std::filesystem::create_directories(path("out"));
    ASSERT_EQ(import("tiny.tif"), Status::Failed);
    const std::string error = importer->problem().text();
    EXPECT_EQ(error.rfind(path("tiny.tif").string() + ": reaches ", 0), 0u) << error;
    EXPECT_NE(error.find("cannot be cut into parts"), std::string::npos) << error;
    EXPECT_EQ(filesIn("out"), 0);
}

// A GeoTIFF in longitudes of 0 to 360: its reference file holds them within -180..180, where
// the map model reads them.
TEST_F(MapImporterTest, LongitudesPast180AreWrittenWithinTheirRange)
{
    sh("gdal_create -q -of GTiff -outsize 400 300 -bands 3 -burn 80 blank.tif && "
       "gdal_translate -q -a_srs EPSG:4326 -a_ullr 200 10 200.4 9.7 blank.tif east.tif");
    ASSERT_EQ(import("east.tif"), Status::Done) << importer->problem().text();
    MapReferenceFile ref;
    ASSERT_TRUE(ref.read(path("out/east.mpr")));
    ASSERT_EQ(ref.points.size(), 5u);
    for (const auto& p : ref.points) {
        EXPECT_GT(p.lon, -160.01);
        EXPECT_LT(p.lon, -159.59);
    }
    EXPECT_TRUE(CalibratedMap(qpath("out/east.png")).isCalibrated());
    expectWithinOnePixel("east.tif", "out/east.mpr", 400, 300);
}

// A source whose pixels cannot be read is named as the source, not as the PNG being written.
TEST_F(MapImporterTest, AnUnreadableSourceIsNamedAsTheSource)
{
    sh("gdal_create -q -of GTiff -outsize 600 400 -bands 3 -burn 30 -burn 90 -burn 200 blank.tif && "
       "gdal_translate -q -co COMPRESS=DEFLATE -a_srs EPSG:32632 -a_ullr 500000 5300000 506000 5296000 "
       "blank.tif whole.tif && head -c $(( $(stat -c %s whole.tif) / 2 )) whole.tif > cut.tif");
    ASSERT_EQ(import("cut.tif"), Status::Failed);
    const std::string error = importer->problem().text();
    EXPECT_EQ(error.rfind(path("cut.tif").string() + ": cannot be read: rows ", 0), 0u) << error;
    EXPECT_EQ(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(filesIn("out"), 0);
}

// Georeferencing kept in IMAGE.aux.xml, as GDAL writes it for a PNG (GDAL's side files are
// off for everything else): read, within a pixel of GDAL, which reads it too.
TEST_F(MapImporterTest, AuxXmlGeoreferencingIsRead)
{
    sh("gdal_create -q -of GTiff -outsize 640 480 -bands 3 -burn 120 blank.tif && "
       "gdal_translate -q -of PNG -a_srs EPSG:32633 -a_ullr 400000 5000000 406400 4995200 blank.tif aux.png && "
       "test -f aux.png.aux.xml");
    ASSERT_EQ(import("aux.png"), Status::Done) << importer->problem().text();
    EXPECT_EQ(slurp(path("out/aux.png")), slurp(path("aux.png")));
    expectWithinOnePixel("aux.png", "out/aux.mpr", 640, 480);

    // A side file without a geotransform is named with the reason.
    write("aux.png.aux.xml", "<PAMDataset><SRS>EPSG:32633</SRS></PAMDataset>\n");
    std::filesystem::remove_all(path("out"));
    std::filesystem::create_directories(path("out"));
    ASSERT_EQ(import("aux.png"), Status::Failed);
    EXPECT_TRUE(
        QString::fromStdString(importer->problem().text()).startsWith(qpath("aux.png.aux.xml") + QStringLiteral(": ")))
        << importer->problem().text();
    EXPECT_TRUE(QString::fromStdString(importer->problem().text()).contains(QStringLiteral("GeoTransform")))
        << importer->problem().text();
}

// Ground control points kept in IMAGE.aux.xml (GDAL's GCPList, as it writes them for a PNG):
// calibrated as a GeoTIFF's own points are, within a pixel of GDAL's fit of them, with each
// point's residual; a list in latitude and longitude keeps its axis order (X the longitude).
TEST_F(MapImporterTest, AuxXmlGcpListIsCalibratedLikeTheFilesOwnPoints)
{
    sh("gdal_create -q -of GTiff -outsize 1000 800 -bands 3 -burn 90 -burn 160 -burn 60 blank.tif && "
       "gdal_translate -q -of PNG -a_srs EPSG:32632 -gcp 0 0 700000 5300000 -gcp 1000 0 710000 5299800 "
       "-gcp 0 800 700100 5292000 -gcp 1000 800 710100 5291800 -gcp 500 400 705053 5295900 blank.tif utm.png && "
       "grep -q '<GCPList' utm.png.aux.xml && "
       "gdal_translate -q -of PNG -a_srs EPSG:4326 -gcp 0 0 7.0 46.2 -gcp 1000 0 7.13 46.2 "
       "-gcp 0 800 7.0 46.128 -gcp 1000 800 7.13 46.128 blank.tif geo.png && "
       "grep -q 'dataAxisToSRSAxisMapping=\"2,1\"' geo.png.aux.xml");
    ASSERT_EQ(import("utm.png"), Status::Done) << importer->problem().text();
    EXPECT_EQ(slurp(path("out/utm.png")), slurp(path("utm.png")));
    expectWithinOnePixel("utm.png", "out/utm.mpr", 1000, 800);
    ASSERT_EQ(importer->controlPoints().size(), 5u);
    EXPECT_NEAR(importer->controlPoints()[4].metres, 2.4, 0.1);
    EXPECT_TRUE(importer->controlPointLines()[4].endsWith(QStringLiteral(" (largest)")));

    ASSERT_EQ(import("geo.png"), Status::Done) << importer->problem().text();
    expectWithinOnePixel("geo.png", "out/geo.mpr", 1000, 800);

    // Two points are no map; the side file is named.
    write("two.tif.aux.xml",
        "<PAMDataset><GCPList Projection=\"EPSG:32632\"><GCP Pixel=\"0\" Line=\"0\" X=\"700000\" "
        "Y=\"5300000\"/><GCP Pixel=\"1000\" Line=\"800\" X=\"710100\" Y=\"5291800\"/></GCPList></PAMDataset>\n");
    sh("cp blank.tif two.tif");
    ASSERT_EQ(import("two.tif"), Status::Failed);
    EXPECT_EQ(importer->problem().text(),
        path("two.tif.aux.xml").string() + ": has 2 ground control points; a map needs 3 or more");
    EXPECT_FALSE(std::filesystem::exists(path("out/two.png")));
    EXPECT_FALSE(std::filesystem::exists(path("out/two.mpr")));
}

// World files are read by the strict number reader: a typo refuses the file, naming the line,
// where GDAL's lenient reading moved the map (a letter O for a zero: 420 km) or cut a number
// short; the written exponents of GIS programs stay numbers.
TEST_F(MapImporterTest, WorldFileNumbersAreReadStrictly)
{
    sh("gdal_create -q -of GTiff -outsize 64 48 -bands 3 -burn 200 blank.tif && "
       "gdal_translate -q -of PNG blank.tif scan.png && gdalsrsinfo -o wkt_esri EPSG:32633 > scan.prj");
    struct Case {
        const char* lines;
        int badLine; // 0: imports
    };
    const Case cases[] = {
        { "10\n0\n0\n-10\n400005\n4260O1.25\n", 6 },
        { "2.5abc\n0\n0\n-10\n400005\n4999995\n", 1 },
        { "10\n0\n0\n-10\n400005\n", -1 },
        { " 1.0e+01\r\n0.0\r\n0.0\r\n-1E1\r\n400005.0\r\n4999995.0\r\n", 0 },
    };
    for (const Case& c : cases) {
        write("scan.pgw", c.lines);
        std::filesystem::remove_all(path("out"));
        std::filesystem::create_directories(path("out"));
        const Status status = import("scan.png");
        const std::string error = importer->problem().text();
        if (c.badLine == 0) {
            EXPECT_EQ(status, Status::Done) << c.lines << error;
            expectWithinOnePixel("scan.png", "out/scan.mpr", 64, 48, "-s_srs EPSG:32633");
            continue;
        }
        EXPECT_EQ(status, Status::Failed) << c.lines;
        EXPECT_NE(error.find("scan.pgw"), std::string::npos) << error;
        if (c.badLine > 0) {
            EXPECT_NE(error.find("line " + std::to_string(c.badLine) + ":"), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("a world file has six"), std::string::npos) << error;
        }
    }
}

TEST_F(MapImporterTest, OziMapWithFourLatLonPointsMatchesGdal)
{
    sh("gdal_create -q -of GTiff -outsize 800 600 -bands 3 -burn 120 blank.tif && "
       "gdal_translate -q -a_srs EPSG:32632 -a_ullr 700000 5300000 708000 5294000 blank.tif ref.tif && "
       "gdal_translate -q -of PNG blank.tif SCAN.PNG");
    const std::vector<std::array<double, 2>> px{ { 0, 0 }, { 799, 0 }, { 799, 599 }, { 0, 599 } };
    std::vector<std::array<double, 2>> corners;
    for (const auto& p : px) {
        corners.push_back({ p[0] + 0.5, p[1] + 0.5 });
    }
    const auto geo = gdalPositions("ref.tif", corners);
    ASSERT_EQ(geo.size(), 4u);
    std::string text = "OziExplorer Map Data File Version 2.2\r\nScan\r\nC:\\Maps\\scan.png\r\n"
                       "1 ,Map Code,\r\nWGS 84,WGS 84,   0.0000,   0.0000,WGS 84\r\nReserved 1\r\n"
                       "Reserved 2\r\nMagnetic Variation,,,E\r\n"
                       "Map Projection,(UTM) Universal Transverse Mercator,PolyCal,No,AutoCalOnly,No,"
                       "BSBUseWPX,No\r\n";
    for (std::size_t i = 0; i < 4; ++i) {
        const double lat = geo[i][1];
        const double lon = geo[i][0];
        char line[200];
        std::snprintf(line, sizeof line,
            "Point%02zu,xy,%5d,%5d,in, deg,%4d,%10.6f,N,%4d,%10.6f,E, grid,   ,           ,"
            "           ,N\r\n",
            i + 1, static_cast<int>(px[i][0]), static_cast<int>(px[i][1]), static_cast<int>(lat),
            (lat - std::floor(lat)) * 60.0, static_cast<int>(lon), (lon - std::floor(lon)) * 60.0);
        text += line;
    }
    text += "Point05,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,           ,"
            "           ,N\r\nProjection Setup,,,,,,,,,,\r\nIWH,Map Image Width/Height,800,600\r\n";
    write("scan.map", text);
    ASSERT_EQ(import("scan.map"), Status::Done) << importer->problem().text();
    EXPECT_TRUE(std::filesystem::exists(path("out/SCAN.PNG")));
    expectWithinOnePixel("ref.tif", "out/SCAN.mpr", 800, 600);
}

// A 4 x 4 tile MBTiles pack at one zoom level, made by GDAL from a Web-Mercator raster laid on
// the tile grid at lat, lon.
std::string makePackCommand(int zoom, double lat, double lon, const std::string& name)
{
    const double n = std::ldexp(1.0, zoom);
    const double x = std::floor((lon + 180.0) / 360.0 * n);
    const double y =
        std::floor((1.0 - std::asinh(std::tan(lat * std::numbers::pi / 180.0)) / std::numbers::pi) / 2.0 * n);
    const double o = std::numbers::pi * 6378137.0;
    const double res = 2.0 * o / n;
    char cmd[600];
    std::snprintf(cmd, sizeof cmd,
        "gdal_create -q -of GTiff -outsize 1024 1024 -bands 3 -burn 40 -burn 140 -burn 240 "
        "%s0.tif && gdal_translate -q -a_srs EPSG:3857 -a_ullr %.9f %.9f %.9f %.9f %s0.tif "
        "%s.tif && gdal_translate -q -of MBTILES -co TILE_FORMAT=PNG %s.tif %s.mbtiles",
        name.c_str(), x * res - o, o - y * res, (x + 4) * res - o, o - (y + 4) * res, name.c_str(), name.c_str(),
        name.c_str(), name.c_str());
    return cmd;
}

class MbtilesAccuracyTest : public MapImporterTest, public ::testing::WithParamInterface<int> { };

TEST_P(MbtilesAccuracyTest, TileCentresMatchGdal)
{
    const int zoom = GetParam();
    const std::string name = "pack" + std::to_string(zoom);
    sh(makePackCommand(zoom, 60.2, 24.9, name));
    ASSERT_EQ(import(name + ".mbtiles"), Status::Done) << importer->problem().text();
    // Tile centres of the source raster (the tiles), their positions by gdaltransform.
    std::vector<std::array<double, 2>> centres;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            centres.push_back({ i * 256 + 128.0, j * 256 + 128.0 });
        }
    }
    const auto geo = gdalPositions(name + ".tif", centres);
    ASSERT_EQ(geo.size(), centres.size());
    const double n = std::ldexp(1.0, zoom);
    const double x0 = std::floor((24.9 + 180.0) / 360.0 * n) * 256;
    const double y0 =
        std::floor((1.0 - std::asinh(std::tan(60.2 * std::numbers::pi / 180.0)) / std::numbers::pi) / 2.0 * n) * 256;
    int checked = 0;
    for (const QString& mpr : importer->written()) {
        if (!mpr.endsWith(QLatin1String(".mpr"))) {
            continue;
        }
        TangentPlaneFit fit;
        MapReferenceFile ref;
        ASSERT_TRUE(fitOf(mpr.toStdString(), fit, ref));
        MbtilesBlock block;
        ASSERT_TRUE(block.parse(qpath("out/" + ref.imageName)));
        CalibratedMap map(mpr);
        ASSERT_TRUE(map.isCalibrated());
        for (std::size_t k = 0; k < centres.size(); ++k) {
            // The centre's pixel in the block (pixel x covers corners x .. x + 1).
            const double bx = x0 + centres[k][0] - static_cast<double>(block.x) * 256 - 0.5;
            const double by = y0 + centres[k][1] - static_cast<double>(block.y) * 256 - 0.5;
            if (bx < 0 || by < 0 || bx >= ref.width || by >= ref.height) {
                continue;
            }
            GeoPoint pos(geo[k][1], geo[k][0], 0.0);
            double x = 0, y = 0;
            fit.pixelOf(pos, x, y);
            EXPECT_LE(std::hypot(x - bx, y - by), 1.0) << "zoom " << zoom << " tile " << k;
            // North up: the map model as it stands holds too.
            const QPoint p = map.getMapPointFromPosition(pos);
            EXPECT_LE(std::hypot(p.x() - bx, p.y() - by), 1.0) << "zoom " << zoom << " tile " << k;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 16);
}

INSTANTIATE_TEST_SUITE_P(Zooms, MbtilesAccuracyTest, ::testing::Values(10, 14, 17, 22, 23));

// Up to zoom 24 (a few millimetres a pixel), where a millionth of a degree in the reference
// file spans several pixels, a block still fits its tiles within the tolerance.
TEST(MbtilesImporterTest, ZoomLevelsUpTo24AreDrawnWithinTheTolerance)
{
    for (int zoom : { 20, 21, 22, 23, 24 }) {
        for (double lat : { 0.0, 47.8, 60.2, 80.0 }) {
            double residual = 1e9;
            EXPECT_GT(MbtilesImporter::blockTiles(zoom, 256, lat, &residual), 0) << zoom << " at " << lat;
            EXPECT_LE(residual, MapImportFormat::FITTOLERANCE) << zoom << " at " << lat;
        }
    }
}

TEST_F(MapImporterTest, MbtilesBlocksDrawTheirTilesFromTheDatabase)
{
    sh(makePackCommand(14, 47.8, 11.7, "pack"));
    ASSERT_EQ(import("pack.mbtiles"), Status::Done) << importer->problem().text();
    EXPECT_TRUE(importer->skipped().isEmpty());
    CalibratedMap map(
        qpath("out/" + std::string(importer->written().last().toStdString()).substr(myDir.string().size() + 5)));
    ASSERT_TRUE(map.isCalibrated());
    const QImage& img = map.getImageMap();
    ASSERT_FALSE(img.isNull()) << (map.imageProblem() ? map.imageProblem()->text() : std::string());
    // The blue of the source raster, where tiles exist.
    EXPECT_EQ(QColor(img.pixel(10, 10)).blue(), 240);
}

TEST_F(MapImporterTest, ImportingAgainRefusesToOverwrite)
{
    sh("gdal_create -q -of GTiff -outsize 100 100 -bands 1 -burn 1 blank.tif && "
       "gdal_translate -q -a_srs EPSG:32632 -a_ullr 500000 5300000 501000 5299000 blank.tif m.tif");
    ASSERT_EQ(import("m.tif"), Status::Done);
    const std::string before = slurp(path("out/m.mpr"));
    EXPECT_EQ(import("m.tif"), Status::Exists);
    EXPECT_NE(QString::fromStdString(importer->problem().text()).indexOf(QLatin1String("m.mpr: exists")), -1);
    EXPECT_EQ(slurp(path("out/m.mpr")), before);
}

TEST_F(MapImporterTest, ACanceledImportFailsAndLeavesNothing)
{
    sh("gdal_create -q -of GTiff -outsize 1200 900 -bands 3 -burn 90 -burn 160 -burn 60 blank.tif && "
       "gdal_translate -q -a_srs EPSG:32632 -a_ullr 700000 5300000 712000 5291000 blank.tif utm.tif");
    sh(makePackCommand(14, 47.8, 11.7, "pack"));
    for (const char* file : { "utm.tif", "pack.mbtiles" }) {
        std::filesystem::remove_all(path("out"));
        std::filesystem::create_directories(path("out"));
        MapImporter canceled(qpath("out"));
        int calls = 0;
        canceled.setProgress([&calls](int percent) { return ++calls == 1 || percent < 10; });
        EXPECT_EQ(canceled.importFile(qpath(file)), Status::Failed) << file;
        EXPECT_GT(calls, 0) << file;
        EXPECT_FALSE(QString::fromStdString(canceled.problem().text()).isEmpty()) << file;
        EXPECT_EQ(filesIn("out"), 0) << file << ": " << canceled.problem().text();
    }
}

struct BadInput {
    const char* name;
    std::string setup; // shell commands in the scratch folder
    const char* file;
    const char* reason;
};
// Named in test lists by its case, not by its bytes.
void PrintTo(const BadInput& b, std::ostream* os)
{
    *os << b.name;
}

class MapImporterBadInputTest : public MapImporterTest, public ::testing::WithParamInterface<BadInput> { };

TEST_P(MapImporterBadInputTest, IsRefusedWithFileAndReasonAndNothingWritten)
{
    const BadInput& c = GetParam();
    sh(c.setup);
    EXPECT_EQ(import(c.file), Status::Failed);
    const QString error = QString::fromStdString(importer->problem().text());
    EXPECT_NE(error.indexOf(QString::fromLatin1(c.file)), -1) << error.toStdString();
    EXPECT_NE(error.indexOf(QString::fromLatin1(c.reason)), -1) << error.toStdString();
    EXPECT_EQ(filesIn("out"), 0);
}

// printf of a .map naming image %1, with datum %2 and projection %3.
const std::string OZIHEAD =
    "printf 'OziExplorer Map Data File Version 2.2\\r\\nT\\r\\nC:\\\\m\\\\%s\\r\\n1 ,Map Code,\\r\\n%s,WGS 84,0,0,WGS "
    "84\\r\\nR\\r\\nR\\r\\nMagnetic Variation,,,E\\r\\nMap Projection,%s,PolyCal,No\\r\\nPoint01,xy,0,0,in, "
    "deg,47,0,N,8,0,E, grid,,,,N\\r\\nPoint02,xy,99,99,in, deg,46,59,N,8,1,E, grid,,,,N\\r\\n' ";
const std::string SCANPNG = "gdal_create -q -of GTiff -outsize 100 100 -bands 1 b.tif && "
                            "gdal_translate -q -of PNG b.tif scan.png && ";

INSTANTIATE_TEST_SUITE_P(Cases, MapImporterBadInputTest,
    ::testing::Values(
        BadInput{ "GeoTiffWithoutGeoreferencing", "gdal_create -q -of GTiff -outsize 50 50 -bands 1 plain.tif",
            "plain.tif", "has no georeferencing" },
        BadInput{ "UnknownCoordinateSystem",
            "gdal_create -q -of GTiff -outsize 50 50 -bands 1 b.tif && gdal_translate -q -of PNG "
            "-a_ullr 0 50 50 0 -co WORLDFILE=YES b.tif w.png && rm -f w.png.aux.xml && "
            "echo 'PROJCS[nonsense' > w.prj",
            "w.png", "unknown coordinate system in w.prj" },
        BadInput{ "NoCoordinateSystemAtAll",
            "gdal_create -q -of GTiff -outsize 50 50 -bands 1 b.tif && gdal_translate -q -of PNG "
            "-a_ullr 0 50 50 0 -co WORLDFILE=YES b.tif v.png && rm -f v.png.aux.xml",
            "v.png", "unknown coordinate system (none in the file and no v.prj beside it)" },
        BadInput{ "OziMapNamingAMissingImage", OZIHEAD + "gone.png 'WGS 84' 'Transverse Mercator' > missing.map",
            "missing.map", "names the image gone.png, which is not beside it" },
        BadInput{ "OziMapWithUnsupportedProjection",
            SCANPNG + OZIHEAD + "SCAN.png 'WGS 84' 'Polyconic (American)' > poly.map", "poly.map",
            "projection \"Polyconic (American)\" is not supported" },
        BadInput{ "OziMapWithUnknownDatum",
            SCANPNG + OZIHEAD + "scan.png 'Martian 1' 'Transverse Mercator' > datum.map", "datum.map",
            "datum \"Martian 1\" is not supported" },
        BadInput{
            "NotAnMbtilesDatabase", "echo 'just text' > fake.mbtiles", "fake.mbtiles", "not an MBTiles database" },
        BadInput{ "OziMapThatIsNot", "echo hello > n.map", "n.map", "not an OziExplorer map file" },
        BadInput{ "SqliteWithoutTiles", "sqlite3 other.mbtiles 'CREATE TABLE t(a)'", "other.mbtiles",
            "not an MBTiles database (it has no tiles table)" },
        BadInput{ "NotAFile", "mkdir folder.tif", "folder.tif", "not a file" },
        // 1.2 MB on the disk, ten billion pixels to write.
        BadInput{ "SparseGiantGeoTiff",
            "gdal_create -q -of GTiff -outsize 99999 99999 -bands 1 -co TILED=YES -co SPARSE_OK=YES "
            "-a_srs EPSG:32632 -a_ullr 500000 5300000 600000 5200000 giant.tif",
            "giant.tif", "is 99999 x 99999 pixels (10000 million); an import may write at most 400 million" },
        BadInput{ "MbtilesPackNamedAsAnImage", makePackCommand(14, 47.8, 11.7, "pack") + " && mv pack.mbtiles pack.tif",
            "pack.tif", "an MBTiles pack must be named NAME.mbtiles" },
        // Each of 1001 tiles far from the others is a map of its own.
        BadInput{ "MbtilesPackOfTooManyMaps",
            makePackCommand(14, 47.8, 11.7, "pack") +
                " && sqlite3 pack.mbtiles \"WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < "
                "1000) INSERT INTO tiles SELECT 14, 16 * (i % 100), 16 * (i / 100), (SELECT tile_data FROM tiles "
                "LIMIT 1) FROM c\"",
            "pack.mbtiles", "would be 1002 maps, each a file; an import may write at most 1000 files" }),
    [](const ::testing::TestParamInfo<BadInput>& p) { return std::string(p.param.name); });

// A pack given through a relative symbolic link: the maps folder gets the pack itself.
TEST_F(MapImporterTest, AnMbtilesPackIsFollowedThroughALink)
{
    std::filesystem::create_directories(path("packs"));
    sh("cd packs && " + makePackCommand(14, 47.8, 11.7, "pack") + " && cd .. && ln -s packs/pack.mbtiles link.mbtiles");
    ASSERT_EQ(import("link.mbtiles"), Status::Done) << importer->problem().text();
    const auto copied = path("out/link.mbtiles");
    EXPECT_FALSE(std::filesystem::is_symlink(copied));
    EXPECT_TRUE(std::filesystem::is_regular_file(copied));
    EXPECT_TRUE(std::filesystem::equivalent(copied, path("packs/pack.mbtiles")));
}

// A pack another program holds locked is refused in SQLite's words, not as "not an MBTiles
// database".
TEST_F(MapImporterTest, ALockedMbtilesPackIsRefusedWithSqlitesReason)
{
    sh(makePackCommand(14, 47.8, 11.7, "pack"));
    QProcess holder;
    holder.start(QStringLiteral("sqlite3"), { qpath("pack.mbtiles") });
    ASSERT_TRUE(holder.waitForStarted(-1));
    holder.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    while (!holder.readAllStandardOutput().contains("locked")) {
        ASSERT_TRUE(holder.waitForReadyRead(-1));
    }
    EXPECT_EQ(import("pack.mbtiles"), Status::Failed);
    const QString error = QString::fromStdString(importer->problem().text());
    EXPECT_NE(error.indexOf(QLatin1String("pack.mbtiles: cannot be read (database is locked)")), -1)
        << error.toStdString();
    holder.write("COMMIT;\n.quit\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(-1));
    EXPECT_EQ(filesIn("out"), 0);
}

TEST_F(MapImporterTest, CorruptTilesAreNamedAndLeftEmpty)
{
    sh(makePackCommand(14, 47.8, 11.7, "pack") +
        " && sqlite3 pack.mbtiles \"UPDATE tiles SET tile_data = X'00112233' WHERE rowid = (SELECT min(rowid) FROM "
        "tiles)\"");
    ASSERT_EQ(import("pack.mbtiles"), Status::Done) << importer->problem().text();
    ASSERT_EQ(importer->skipped().size(), 1);
    EXPECT_NE(importer->skipped()[0].indexOf(QLatin1String("pack.mbtiles: 1 corrupt tiles left out")), -1)
        << importer->skipped()[0].toStdString();
}

} // namespace
} // namespace roamtrace::maputils::test
