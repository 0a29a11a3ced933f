#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/SubMapWriter.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"

#include "roamtrace/gpsutils/geo/GeoDirection.h"

#include <QImage>
#include <QImageReader>

#include <cmath>
#include <random>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;
using gpsutils::MapReferenceFile;

// A point east and north (metres) of an origin, as the tests place reference points.
MapReferencePoint pointAt(GeoPoint origin, double east, double north, int x, int y)
{
    GeoDirection n;
    GeoDirection e;
    GeoDirection::vectorsNorthEast(origin, n, e);
    MapReferencePoint p;
    origin.moveBy(true, e, east, n, north, p);
    p.iX = x;
    p.iY = y;
    return p;
}

class CalibratedMapTest : public ScratchDirTest {
protected:
    // A 1000 x 800 map at 1 pixel per metre with its top-left pixel at 48 N 2 E.
    std::vector<MapReferencePoint> gridPoints()
    {
        const GeoPoint origin(48.0, 2.0, 0.0);
        return { pointAt(origin, 0, 0, 0, 0), pointAt(origin, 999, -799, 999, 799),
            pointAt(origin, 500, -100, 500, 100) };
    }
    QString writeMap(const std::string& name, std::vector<MapReferencePoint> points, int idx1 = 1, int idx2 = 0,
        int w = 1000, int h = 800)
    {
        MapReferenceFile f;
        f.imageName = name + ".png";
        f.width = w;
        f.height = h;
        f.idxRP1 = idx1;
        f.idxRP2 = idx2;
        f.points = std::move(points);
        EXPECT_TRUE(f.write(path(name + ".mpr")));
        return qpath(name + ".png");
    }
};

TEST_F(CalibratedMapTest, ImageWithoutReferenceFileIsUncalibrated)
{
    CalibratedMap map(qpath("lonely.png"));
    EXPECT_TRUE(map.vRefPoints.empty());
    EXPECT_EQ(map.idxRP1, -1);
    EXPECT_EQ(map.idxRP2, -1);
    EXPECT_EQ(map.imgW, CalibratedMap::UNINITIALISEDSIZE);
    EXPECT_EQ(map.imgH, CalibratedMap::UNINITIALISEDSIZE);
    EXPECT_EQ(map.maxLat, 0.0);
    EXPECT_EQ(map.minLon, 0.0);
    EXPECT_FALSE(map.isCalibrated());
    map.initCalibratedMapImage(QImage(30, 20, QImage::Format_RGB32));
    EXPECT_EQ(map.imgW, 30);
    EXPECT_EQ(map.imgH, 20);
}

TEST_F(CalibratedMapTest, OnePointLineLeavesTheMapUncalibratedWhateverLineThreeSays)
{
    CalibratedMap map(writeMap("one", { gridPoints()[0] }, 0, 0));
    EXPECT_EQ(map.vRefPoints.size(), 1u);
    EXPECT_EQ(map.idxRP1, -1);
    EXPECT_EQ(map.idxRP2, -1);
    EXPECT_EQ(map.imgW, 1000);
}

TEST_F(CalibratedMapTest, TwoPointsGiveOneThenZeroWhateverLineThreeSays)
{
    auto points = gridPoints();
    points.pop_back();
    for (auto [i1, i2] : { std::pair{ 0, 1 }, std::pair{ -1, -1 }, std::pair{ 7, 9 } }) {
        CalibratedMap map(writeMap("two", points, i1, i2));
        EXPECT_EQ(map.idxRP1, 1);
        EXPECT_EQ(map.idxRP2, 0);
        EXPECT_NEAR(map.dScPixelOnMeters, 1.0, 1e-4); // positions kept to 6 decimals
        EXPECT_TRUE(map.isCalibrated());
    }
}

TEST_F(CalibratedMapTest, PairsWithoutAFiniteScaleAreNeverUsed)
{
    auto points = gridPoints();
    // Same pixel for all three: no pair has a scale.
    for (auto& p : points) {
        p.iX = 10;
        p.iY = 10;
    }
    CalibratedMap same(writeMap("samepixel", points, 1, 0));
    EXPECT_FALSE(same.isCalibrated());
    EXPECT_EQ(same.idxRP1, -1);
    EXPECT_EQ(same.dScPixelOnMeters, 0.0);
    EXPECT_EQ(same.maxLat, 0.0);

    // Points 0 and 2 share a position: only the pairs with point 1 qualify.
    points = gridPoints();
    points[2].copyFrom(points[0]);
    points[2].iX = 500;
    points[2].iY = 100;
    CalibratedMap shared(writeMap("sharedpos", points));
    ASSERT_TRUE(shared.isCalibrated());
    EXPECT_TRUE(shared.idxRP1 == 1 || shared.idxRP2 == 1);
    EXPECT_TRUE(std::isfinite(shared.dScPixelOnMeters));
}

TEST_F(CalibratedMapTest, CentrePixelAndBackAndBounds)
{
    CalibratedMap map(writeMap("grid", gridPoints()));
    ASSERT_TRUE(map.isCalibrated());
    GeoPoint centre;
    map.getPointFromMap(500, 400, centre);
    EXPECT_NEAR(centre.lat, map.gpCenter.lat, 1e-12);
    EXPECT_NEAR(centre.lon, map.gpCenter.lon, 1e-12);
    EXPECT_EQ(map.getMapPointFromPosition(map.gpCenter), QPoint(500, 400));
    // The bounds reach the outer edge of the corner pixels, half a pixel past their positions,
    // and the top edge's bulge towards the pole.
    GeoPoint edge;
    map.positionOf(-0.5, -0.5, edge);
    EXPECT_GE(map.maxLat, edge.lat);
    EXPECT_NEAR(map.maxLat, edge.lat, 1e-7);
    EXPECT_LE(map.minLon, edge.lon);
    EXPECT_NEAR(map.minLon, edge.lon, 1e-7);
    EXPECT_NEAR(map.maxLat, 48.0, 1e-5);
    EXPECT_NEAR(map.minLon, 2.0, 1e-5);
    EXPECT_LT(map.minLat, map.maxLat);
    EXPECT_GT(map.maxLon, map.minLon);
    // Every reference point is read back on its pixel.
    for (auto& p : map.vRefPoints) {
        EXPECT_EQ(map.getMapPointFromPosition(p), QPoint(p.iX, p.iY));
    }
}

TEST_F(CalibratedMapTest, PixelsAreRoundedByDroppingTheFractionTowardZero)
{
    // Two points: the north-up transform, whose scale field is what the conversions use.
    auto points = gridPoints();
    points.pop_back();
    CalibratedMap map(writeMap("grid", points));
    // 504.2 m west of the centre column lies at x = -4.2 before rounding.
    MapReferencePoint p;
    map.gpCenter.moveBy(true, map.vpEast, -504.2, map.vpNorth, 0.0, p);
    EXPECT_EQ(map.getMapPointFromPosition(p).x(), -3);
    map.gpCenter.moveBy(true, map.vpEast, 4.3, map.vpNorth, 0.0, p);
    EXPECT_EQ(map.getMapPointFromPosition(p).x(), 504);
    // Far beyond the 32-bit range: saturates.
    map.dScPixelOnMeters = 1e6;
    GeoPoint quarterRound(48.0, 92.0, 0.0);
    const QPoint far = map.getMapPointFromPosition(quarterRound);
    EXPECT_TRUE(far.x() == INT32_MAX || far.x() == INT32_MIN) << far.x();
}

TEST_F(CalibratedMapTest, ClosestReferencePointCountsExactlyMaxDAndPrefersTheLowerIndex)
{
    CalibratedMap map(writeMap("grid", gridPoints()));
    map.vRefPoints[0].iX = 100;
    map.vRefPoints[0].iY = 100;
    map.vRefPoints[1].iX = 120;
    map.vRefPoints[1].iY = 100;
    map.vRefPoints[2].iX = 500;
    map.vRefPoints[2].iY = 500;
    EXPECT_EQ(map.findClosestReferencepoint(QPoint(110, 100), 10.0), &map.vRefPoints[0]);
    EXPECT_EQ(map.findClosestReferencepoint(QPoint(503, 504), 5.0), &map.vRefPoints[2]);
    EXPECT_EQ(map.findClosestReferencepoint(QPoint(503, 504), 4.99), nullptr);
    EXPECT_EQ(map.findClosestReferencepoint(QPoint(300, 300), 10.0), nullptr);
}

TEST_F(CalibratedMapTest, ImageIsLookedForBesideTheReferenceFileUnderItsOwnName)
{
    MapReferenceFile f;
    f.imageName = "  ../../elsewhere/scan.jpg ";
    f.width = 10;
    f.height = 10;
    ASSERT_TRUE(f.write(path("town.mpr")));
    // Opened by its reference file, the map shows the image named there; opened by an
    // image, it keeps that image and knows that the file names another one.
    struct Row {
        const char* opened;
        const char* image;
    };
    for (const Row& r : { Row{ "town.mpr", "scan.jpg" }, Row{ "town.png", "town.png" }, Row{ "town", "town" } }) {
        CalibratedMap map(qpath(r.opened));
        EXPECT_EQ(map.stMapFileName, qpath(r.image)) << r.opened;
        EXPECT_EQ(map.getReferenceFileName(), qpath("town.mpr")) << r.opened;
        EXPECT_TRUE(map.namesOtherImage()) << r.opened;
        EXPECT_EQ(map.imgW, 10);
    }
}

// A copy of another map's reference file is saved under its own name only, and never
// outside the map's folder: the other map's file stays as it was.
TEST_F(CalibratedMapTest, SavingWritesOnlyTheMapsOwnReferenceFile)
{
    CalibratedMap a(writeMap("a", gridPoints()));
    std::filesystem::copy_file(path("a.mpr"), path("a-copy.mpr"));
    const std::string original = slurp(path("a.mpr"));
    CalibratedMap copy(qpath("a-copy.mpr"));
    ASSERT_EQ(copy.getReferenceFileName(), qpath("a-copy.mpr"));
    EXPECT_TRUE(copy.namesOtherImage());
    EXPECT_EQ(copy.namedImage(), QStringLiteral("a.png"));
    copy.vRefPoints.pop_back();
    const auto saved = copy.saveReferenceFile(copy.getReferenceFileName());
    ASSERT_TRUE(saved) << saved.problem().text();
    EXPECT_EQ(slurp(path("a.mpr")), original);
    EXPECT_NE(slurp(path("a-copy.mpr")), original);

    std::filesystem::create_directories(path("sub"));
    const auto outside = copy.saveReferenceFile(qpath("sub/x.mpr"));
    ASSERT_FALSE(outside);
    const std::string error = outside.problem().text();
    EXPECT_NE(error.find("outside the map's folder"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path("sub/x.mpr")));
}

// A KML path gives the map's points their positions in order and the map is fitted again; the
// pixels stay.
TEST_F(CalibratedMapTest, KmlPathImportGivesThePositionsAndRecalibrates)
{
    CalibratedMap map(writeMap("kml", gridPoints()));
    ASSERT_TRUE(map.isCalibrated());
    const double third = map.vRefPoints[2].lat;
    write("path.kml", "<kml><coordinates>\n2.5,48.5,0 2.6,48.6,0\n</coordinates></kml>\n");
    EXPECT_EQ(map.initReferenceLocationsFromKML(qpath("path.kml")).value(), 2);
    EXPECT_DOUBLE_EQ(map.vRefPoints[0].lat, 48.5);
    EXPECT_DOUBLE_EQ(map.vRefPoints[1].lon, 2.6);
    EXPECT_EQ(map.vRefPoints[1].iX, 999);
    EXPECT_EQ(map.vRefPoints[2].lat, third);
    EXPECT_TRUE(map.isMapModified()); // new positions to save

    const auto absent = map.initReferenceLocationsFromKML(qpath("absent.kml"));
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.problem().text().find("absent.kml"), std::string::npos) << absent.problem().text();
    EXPECT_DOUBLE_EQ(map.vRefPoints[0].lat, 48.5);
}

// Every edit of the reference points marks the map modified and recalibrates it at once; an
// index past the list changes nothing. Saving and reloading leave it unmodified; choosing the
// pair again is a change only when the pair changes.
TEST_F(CalibratedMapTest, ReferencePointEditsMarkTheMapModifiedAndRecalibrate)
{
    std::vector<MapReferencePoint> grid = gridPoints();
    CalibratedMap map(writeMap("edits", { grid[0] }));
    ASSERT_FALSE(map.isCalibrated());
    EXPECT_FALSE(map.isMapModified());
    const auto saved = [&] {
        ASSERT_TRUE(map.saveReferenceFile(map.getReferenceFileName()));
        ASSERT_FALSE(map.isMapModified());
    };

    map.addReferencePoint(grid[1]);
    EXPECT_TRUE(map.isMapModified());
    EXPECT_TRUE(map.isCalibrated());
    EXPECT_NEAR(map.dScPixelOnMeters, 1.0, 1e-3);
    saved();

    // Point 1 given a pixel half as far: the scale follows at once.
    ASSERT_TRUE(map.moveReferencePoint(1, QPoint(500, 400)));
    EXPECT_TRUE(map.isMapModified());
    EXPECT_EQ(QPoint(map.vRefPoints[1].iX, map.vRefPoints[1].iY), QPoint(500, 400));
    EXPECT_NEAR(map.dScPixelOnMeters, 0.5, 1e-2);
    saved();

    // Its position moved half way back: 1 pixel per metre again.
    const MapReferencePoint nearer = pointAt(GeoPoint(48.0, 2.0, 0.0), 500, -400, 0, 0);
    ASSERT_TRUE(map.setReferencePosition(1, nearer.lat, nearer.lon));
    EXPECT_TRUE(map.isMapModified());
    EXPECT_EQ(map.vRefPoints[1].iX, 500);
    EXPECT_NEAR(map.dScPixelOnMeters, 1.0, 1e-3);
    saved();

    EXPECT_FALSE(map.moveReferencePoint(2, QPoint(1, 1)));
    EXPECT_FALSE(map.setReferencePosition(2, 1.0, 1.0));
    EXPECT_FALSE(map.removeReferencePoint(2));
    EXPECT_FALSE(map.recalibrate()); // the same pair
    EXPECT_FALSE(map.isMapModified());
    EXPECT_EQ(map.vRefPoints.size(), 2u);

    ASSERT_TRUE(map.removeReferencePoint(0));
    EXPECT_TRUE(map.isMapModified());
    EXPECT_FALSE(map.isCalibrated());
    map.initCalibratedMap(); // the saved points again
    EXPECT_FALSE(map.isMapModified());
    EXPECT_EQ(map.vRefPoints.size(), 2u);

    // A pair read from the file that is not the best one: choosing again is a change.
    CalibratedMap stale(writeMap("stale", grid, 0, 1));
    stale.idxRP1 = 0;
    stale.idxRP2 = 2;
    EXPECT_TRUE(stale.recalibrate());
    EXPECT_TRUE(stale.isMapModified());
}

TEST_F(CalibratedMapTest, SaveAndReloadKeepsPointsAndRecomputesThePair)
{
    CalibratedMap map(writeMap("grid", gridPoints()));
    map.vRefPoints.pop_back(); // the indexes are written as they stand
    map.idxRP1 = 2;
    map.idxRP2 = 0;
    ASSERT_TRUE(map.saveReferenceFile(map.getReferenceFileName()));
    EXPECT_NE(slurp(path("grid.mpr")).find("\n2,2,0\n"), std::string::npos);
    CalibratedMap back(qpath("grid.png"));
    EXPECT_EQ(back.vRefPoints.size(), 2u);
    EXPECT_EQ(back.idxRP1, 1);
    EXPECT_EQ(back.idxRP2, 0);
}

TEST_F(CalibratedMapTest, SizeOfAnUncalibratedImageComesFromItsHeader)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    ASSERT_TRUE(img.save(qpath("fresh.png")));
    CalibratedMap map(qpath("fresh.png"));
    ASSERT_TRUE(map.saveReferenceFile(map.getReferenceFileName()));
    EXPECT_EQ(slurp(path("fresh.mpr")), "fresh.png\n64,48\n0,-1,-1\n");
    EXPECT_FALSE(map.isImageInMemory());
}

TEST_F(CalibratedMapTest, SubMapOfHundredByEightyAtTwoHundredThreeHundred)
{
    QImage img(1000, 800, QImage::Format_RGB32);
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 1000; ++x) {
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        }
    }
    ASSERT_TRUE(img.save(qpath("grid.png")));
    // Two points: a north-up map, whose tiles carry two points too.
    auto points = gridPoints();
    points.pop_back();
    CalibratedMap map(writeMap("grid", points));
    const auto saved = SubMapWriter::write(map, QRect(200, 300, 100, 80), qpath("grid_0_0.png"));
    ASSERT_TRUE(saved) << saved.problem().text();

    QImage tile(qpath("grid_0_0.png"));
    ASSERT_EQ(tile.size(), QSize(100, 80));
    EXPECT_EQ(tile.convertToFormat(QImage::Format_RGB32), img.copy(200, 300, 100, 80));

    CalibratedMap sub(qpath("grid_0_0.png"));
    ASSERT_EQ(sub.vRefPoints.size(), 2u);
    EXPECT_EQ(sub.imgW, 100);
    EXPECT_EQ(sub.imgH, 80);
    EXPECT_EQ(QPoint(sub.vRefPoints[0].iX, sub.vRefPoints[0].iY), QPoint(0, 0));
    EXPECT_EQ(QPoint(sub.vRefPoints[1].iX, sub.vRefPoints[1].iY), QPoint(99, 79));
    GeoPoint expected;
    map.getPointFromMap(200, 300, expected);
    EXPECT_NEAR(sub.vRefPoints[0].lat, expected.lat, 1e-6);
    EXPECT_NEAR(sub.vRefPoints[0].lon, expected.lon, 1e-6);
    map.getPointFromMap(299, 379, expected);
    EXPECT_NEAR(sub.vRefPoints[1].lat, expected.lat, 1e-6);
    EXPECT_NEAR(sub.vRefPoints[1].lon, expected.lon, 1e-6);
    EXPECT_NEAR(sub.dScPixelOnMeters, map.dScPixelOnMeters, 1e-3);
    const std::string ref = slurp(path("grid_0_0.mpr"));
    EXPECT_EQ(ref.substr(0, 27), "grid_0_0.png\n100,80\n2,1,0\n ");

    // A reused temporary map keeps its tile buffer while the size stays.
    CalibratedMap tmp(qpath("grid_0_1.png"));
    ASSERT_TRUE(SubMapWriter::write(map, QRect(300, 300, 100, 80), qpath("grid_0_1.png"), &tmp));
    const uchar* buffer = tmp.getImageMap().constBits();
    ASSERT_TRUE(SubMapWriter::write(map, QRect(400, 300, 100, 80), qpath("grid_0_2.png"), &tmp));
    EXPECT_EQ(tmp.getImageMap().constBits(), buffer);
    EXPECT_EQ(tmp.stMapFileName, qpath("grid_0_2.png"));
    EXPECT_EQ(QImage(qpath("grid_0_2.png")).convertToFormat(QImage::Format_RGB32), img.copy(400, 300, 100, 80));
}

TEST_F(CalibratedMapTest, SubMapOntoSomethingThatCannotBeWrittenWritesNothing)
{
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(qpath("grid.png")));
    CalibratedMap map(writeMap("grid", gridPoints(), 1, 0, 300, 300));
    std::filesystem::create_directories(path("tile.png"));
    const auto tile = SubMapWriter::write(map, QRect(0, 0, 10, 10), qpath("tile.png"));
    ASSERT_FALSE(tile);
    EXPECT_NE(tile.problem().text().find("tile.png"), std::string::npos) << tile.problem().text();
    EXPECT_FALSE(std::filesystem::exists(path("tile.mpr")));

    // The reference file cannot be written: false, and the image stays.
    std::filesystem::create_directories(path("tile2.mpr"));
    const auto tile2 = SubMapWriter::write(map, QRect(0, 0, 10, 10), qpath("tile2.png"));
    ASSERT_FALSE(tile2);
    EXPECT_NE(tile2.problem().text().find("tile2.mpr"), std::string::npos) << tile2.problem().text();
}

TEST_F(CalibratedMapTest, UndecodableImageKeepsItsTransformAndSaysSoOnce)
{
    write("broken.png", "not an image at all");
    CalibratedMap map(writeMap("broken", gridPoints()));
    ASSERT_TRUE(map.isCalibrated());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(map.getImageMap().isNull());
    EXPECT_TRUE(map.getImageMap().isNull());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("broken.png"), std::string::npos) << err;
    EXPECT_EQ(err.find("broken.png"), err.rfind("broken.png")) << "reported more than once";
    EXPECT_EQ(map.imgW, 1000);
    EXPECT_TRUE(map.isCalibrated());
    ASSERT_TRUE(map.imageProblem());
    EXPECT_NE(map.imageProblem()->text().find("broken.png"), std::string::npos) << map.imageProblem()->text();
}

// The pair search ranks pairs on a tangent plane; it must choose what measuring every pair
// exactly chooses (least squared pixel error, the higher indexes among equals).
TEST_F(CalibratedMapTest, BestPairAgreesWithTheExactSearchOverEveryPair)
{
    const GeoPoint origin(46.5, 7.5, 0.0);
    std::mt19937 random(20);
    std::uniform_int_distribution<int> pixel(0, 1999);
    std::normal_distribution<double> noise(0.0, 4.0); // metres of error in a typed position
    for (int round = 0; round < 12; ++round) {
        const int n = 2 + round * 3;
        std::vector<MapReferencePoint> points;
        for (int k = 0; k < n; ++k) {
            const int x = pixel(random);
            const int y = pixel(random);
            // 0.8 px/m, with one point far off in every third round
            const double blunder = (round % 3 == 0 && k == 1) ? 300.0 : 0.0;
            points.push_back(pointAt(origin, x / 0.8 + noise(random) + blunder, -y / 0.8 + noise(random), x, y));
        }
        CalibratedMap map(writeMap("pairs", points, -1, -1, 2000, 2000));
        map.findOptimalRefPoint();

        CalibratedMap exact(writeMap("pairs", points, -1, -1, 2000, 2000));
        double best = 1e10;
        int b1 = -1;
        int b2 = -1;
        for (int i = n - 1; i >= 0; --i) {
            for (int j = n - 1; j >= 0; --j) {
                if (i == j ||
                    !exact.computeTransformValues(
                        exact.vRefPoints[static_cast<std::size_t>(i)], exact.vRefPoints[static_cast<std::size_t>(j)]))
                    continue;
                double e = 0;
                for (auto& p : exact.vRefPoints) {
                    const QPoint at = exact.getMapPointFromPosition(p);
                    e += std::pow(at.x() - p.iX, 2) + std::pow(at.y() - p.iY, 2);
                }
                if (e < best) {
                    best = e;
                    b1 = i;
                    b2 = j;
                }
            }
        }
        EXPECT_EQ(map.idxRP1, b1) << n << " points";
        EXPECT_EQ(map.idxRP2, b2) << n << " points";
    }
}

// A reference file that is no reference file, or holds more points than any calibration
// needs, is said in words: refused whole, or read up to the cap with the rest named.
TEST_F(CalibratedMapTest, RefusedAndCappedReferenceFilesAreSaid)
{
    write("noise.mpr", std::string("\x89\x01\xfe\x00garbage\n\x13\x37,\xff\n", 18));
    CalibratedMap noise(qpath("noise.mpr"));
    EXPECT_TRUE(noise.vRefPoints.empty());
    EXPECT_FALSE(noise.isCalibrated());
    EXPECT_NE(noise.referenceText().indexOf(QStringLiteral("noise.mpr: line 1")), -1)
        << noise.referenceText().toStdString();

    std::string many = "many.png\n2000,2000\n1500,-1,-1\n";
    const std::string line = " 46.500000, 007.500000, 0000.00, 00010, 00020\n";
    for (int k = 0; k < 1500; ++k)
        many += line;
    write("many.mpr", many);
    CalibratedMap capped(qpath("many.mpr"));
    EXPECT_EQ(capped.vRefPoints.size(), 1000u);
    EXPECT_NE(capped.referenceText().indexOf(QStringLiteral("the other 500 ignored")), -1)
        << capped.referenceText().toStdString();

    CalibratedMap absent(qpath("absent.png")); // a new image: nothing to say
    EXPECT_TRUE(absent.referenceText().isEmpty());
}

} // namespace
} // namespace roamtrace::maputils::test
