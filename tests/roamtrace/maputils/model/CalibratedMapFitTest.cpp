#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/SubMapWriter.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/CommandRun.h"
#include "tests/support/SyntheticMap.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;
using gpsutils::MapReferenceFile;
using gpsutils::PlaneTransform;
using testsupport::SyntheticMap;

// Where a user clicks: up to a pixel off the true pixel of the typed position.
const QPoint CLICKERRORS[] = { { 1, 0 }, { -1, 1 }, { 0, -1 }, { 1, 1 }, { -1, -1 }, { 0, 1 } };
// Points a user would pick on a 3000 x 2000 sheet: the grid crossings nearest to the corners,
// then the middle.
const QPoint PLACES[] = { { 120, 100 }, { 2880, 110 }, { 2890, 1900 }, { 100, 1890 }, { 1500, 1000 }, { 1510, 150 } };

class CalibratedMapFitTest : public ScratchDirTest {
protected:
    // A reference file for the scan with points at PLACES (the first count), the positions
    // true, the pixels off by CLICKERRORS when jitter.
    QString writeScan(SyntheticMap& truth, const std::string& name, std::size_t count, bool jitter)
    {
        MapReferenceFile f;
        f.imageName = name + ".jpg";
        f.width = truth.width();
        f.height = truth.height();
        for (std::size_t k = 0; k < count; ++k) {
            const GeoPoint p = truth.positionOf(PLACES[k].x(), PLACES[k].y());
            const QPoint off = jitter ? CLICKERRORS[k] : QPoint();
            f.points.emplace_back(p.lat, p.lon, PLACES[k].x() + off.x(), PLACES[k].y() + off.y());
        }
        EXPECT_TRUE(f.write(path(name + ".mpr")));
        return qpath(name + ".mpr");
    }

    // The largest distance in pixels, over a grid of pixels and the corners, between where
    // the map puts a pixel's true position and that pixel, and between the map's position of
    // a pixel and its true pixel.
    static double worstError(CalibratedMap& map, SyntheticMap& truth)
    {
        double worst = 0.0;
        GeoDirection scratch;
        for (int y = 0; y <= truth.height(); y += truth.height() / 10) {
            for (int x = 0; x <= truth.width(); x += truth.width() / 10) {
                const int px = std::min(x, truth.width() - 1);
                const int py = std::min(y, truth.height() - 1);
                GeoPoint p = truth.positionOf(px, py);
                const QPointF at = map.pixelOf(p, scratch);
                worst = std::max(worst, std::hypot(at.x() - px, at.y() - py));
                GeoPoint back;
                map.getPointFromMap(px, py, back);
                const QPointF truePixel = truth.pixelOf(back);
                worst = std::max(worst, std::hypot(truePixel.x() - px, truePixel.y() - py));
            }
        }
        return worst;
    }
};

// A 3000 x 2000 sheet at 2.56 m per pixel, as users scan them.
constexpr double SCALE = 1.0 / 2.56;

TEST_F(CalibratedMapFitTest, RotatedAndStretchedScansFitWithinOnePixelAndAHalf)
{
    struct Case {
        double rotation;
        double stretch;
    };
    for (const Case c :
        { Case{ 1.0, 1.0 }, Case{ 3.0, 1.0 }, Case{ -1.0, 1.0 }, Case{ 0.0, 1.02 }, Case{ 3.0, 1.02 } }) {
        SyntheticMap truth(46.5, 7.9, 3000, 2000, SCALE, c.rotation, c.stretch);
        for (std::size_t count = 4; count <= 6; ++count) {
            const std::string what = "rotated " + std::to_string(c.rotation) + " stretched " +
                std::to_string(c.stretch) + ", " + std::to_string(count) + " points";
            CalibratedMap map(writeScan(truth, "scan", count, true));
            ASSERT_TRUE(map.isCalibrated()) << what;
            EXPECT_EQ(map.fit(), CalibratedMap::Fit::AFFINE) << what;
            EXPECT_LE(worstError(map, truth), 1.5) << what;
            EXPECT_NEAR(map.rotationDegrees(), c.rotation, 0.05) << what;
            // Residuals are the clicking errors, about a pixel, not the 24 to 28 of a pair.
            EXPECT_LT(map.maxResidual(), 2.0) << what;
            // The best pair is still chosen and written for readers that know only pairs.
            EXPECT_GE(map.idxRP1, 0) << what;
            EXPECT_GE(map.idxRP2, 0) << what;
        }
    }
}

TEST_F(CalibratedMapFitTest, TheFitInUseIsDescribed)
{
    SyntheticMap truth(46.5, 7.9, 3000, 2000, SCALE, 1.0);
    CalibratedMap rotated(writeScan(truth, "rotated", 4, false));
    EXPECT_EQ(rotated.fitDescription().toStdString(), "4 points, rotated 1.0\u00b0, largest residual 0.0 px");

    SyntheticMap northUp(46.5, 7.9, 3000, 2000, SCALE);
    CalibratedMap pair(writeScan(northUp, "pair", 2, false));
    EXPECT_EQ(pair.fit(), CalibratedMap::Fit::PAIR);
    // The pair takes north from its first point, not from the centre: a pixel off across
    // the sheet, as always.
    EXPECT_EQ(pair.fitDescription().toStdString(), "2 points, north up, largest residual 1.0 px");

    // Two points on a rotated scan cannot measure its rotation: the description says so
    // instead of a residual of dozens of pixels.
    CalibratedMap rotatedPair(writeScan(truth, "rotated-pair", 2, false));
    EXPECT_EQ(rotatedPair.fit(), CalibratedMap::Fit::PAIR);
    EXPECT_EQ(rotatedPair.fitDescription().toStdString(),
        "2 points assume a north-up map: add a third point to measure rotation");

    CalibratedMap one(writeScan(truth, "one", 1, false));
    EXPECT_EQ(one.fitDescription().toStdString(), "1 point, not calibrated");
}

TEST_F(CalibratedMapFitTest, NorthUpScanKeepsTodaysAnswersAndTwoPointsKeepThePair)
{
    SyntheticMap truth(46.5, 7.9, 3000, 2000, SCALE);
    CalibratedMap fitted(writeScan(truth, "fitted", 5, false));
    ASSERT_EQ(fitted.fit(), CalibratedMap::Fit::AFFINE);
    // Today's answer: the transform of the pair that was chosen.
    CalibratedMap pair(writeScan(truth, "pair", 5, false));
    ASSERT_TRUE(pair.computeTransformValues());
    ASSERT_EQ(pair.fit(), CalibratedMap::Fit::PAIR);
    GeoDirection scratch;
    for (int y = 0; y < 2000; y += 199) {
        for (int x = 0; x < 3000; x += 299) {
            GeoPoint p = truth.positionOf(x, y);
            const QPointF a = fitted.pixelOf(p, scratch);
            const QPointF b = pair.pixelOf(p, scratch);
            EXPECT_LE(std::hypot(a.x() - b.x(), a.y() - b.y()), 0.5) << x << "," << y;
        }
    }
    EXPECT_NEAR(fitted.dScPixelOnMeters, pair.dScPixelOnMeters, 1e-5);
    EXPECT_NEAR(fitted.rotationDegrees(), 0.0, 0.01);

    // Two points: the pair transform, as before, whatever the file's line 3 says.
    CalibratedMap two(writeScan(truth, "two", 2, true));
    EXPECT_EQ(two.fit(), CalibratedMap::Fit::PAIR);
    EXPECT_EQ(two.idxRP1, 1);
    EXPECT_EQ(two.idxRP2, 0);
    GeoPoint centre;
    two.getPointFromMap(1500, 1000, centre);
    EXPECT_NEAR(centre.lat, two.gpCenter.lat, 1e-12);
    EXPECT_NEAR(centre.lon, two.gpCenter.lon, 1e-12);
}

TEST_F(CalibratedMapFitTest, PointsInALineOrMirroredKeepThePair)
{
    SyntheticMap truth(46.5, 7.9, 3000, 2000, SCALE, 2.0);
    MapReferenceFile f;
    f.imageName = "line.jpg";
    f.width = 3000;
    f.height = 2000;
    for (int k = 0; k < 4; ++k) {
        const GeoPoint p = truth.positionOf(200 + 800 * k, 300 + 400 * k + (k == 2 ? 3 : 0));
        f.points.emplace_back(p.lat, p.lon, 200 + 800 * k, 300 + 400 * k + (k == 2 ? 3 : 0));
    }
    ASSERT_TRUE(f.write(path("line.mpr")));
    CalibratedMap line(qpath("line.mpr"));
    EXPECT_TRUE(line.isCalibrated());
    EXPECT_EQ(line.fit(), CalibratedMap::Fit::PAIR);

    // Latitude and longitude typed the wrong way round mirror the map: no fit either.
    SyntheticMap northUp(46.5, 7.9, 3000, 2000, SCALE);
    writeScan(northUp, "mirrored", 5, false);
    MapReferenceFile m;
    ASSERT_TRUE(m.read(path("mirrored.mpr")));
    for (auto& p : m.points) {
        p = MapReferencePoint(46.5 + (p.lon - 7.9), 7.9 + (p.lat - 46.5), p.iX, p.iY);
    }
    ASSERT_TRUE(m.write(path("mirrored.mpr")));
    CalibratedMap mirrored(qpath("mirrored.mpr"));
    EXPECT_NE(mirrored.fit(), CalibratedMap::Fit::AFFINE);
}

TEST_F(CalibratedMapFitTest, FileStillNamesAPairAndReadsBackTheSameFit)
{
    SyntheticMap truth(46.5, 7.9, 3000, 2000, SCALE, 3.0, 1.02);
    CalibratedMap map(writeScan(truth, "scan", 5, true));
    ASSERT_EQ(map.fit(), CalibratedMap::Fit::AFFINE);
    ASSERT_TRUE(map.saveReferenceFile(qpath("again.mpr")));
    MapReferenceFile file;
    ASSERT_TRUE(file.read(path("again.mpr")));
    EXPECT_EQ(file.points.size(), 5u);
    EXPECT_EQ(file.idxRP1, map.idxRP1);
    EXPECT_EQ(file.idxRP2, map.idxRP2);
    EXPECT_GE(file.idxRP1, 0);
    EXPECT_NE(file.idxRP1, file.idxRP2);
    CalibratedMap again(qpath("again.mpr"));
    GeoDirection scratch;
    GeoPoint p = truth.positionOf(17, 1933);
    const QPointF a = map.pixelOf(p, scratch);
    const QPointF b = again.pixelOf(p, scratch);
    EXPECT_LT(std::hypot(a.x() - b.x(), a.y() - b.y()), 0.05);
}

TEST_F(CalibratedMapFitTest, AnImportedAffineIsUsedAsGiven)
{
    SyntheticMap truth(46.5, 7.9, 3000, 2000, SCALE, 3.0, 1.02);
    const double c = std::cos(3.0 * M_PI / 180.0);
    const double s = std::sin(3.0 * M_PI / 180.0);
    // East to (cos, sin) * scale, north to (sin, -cos) * scale * 1.02, centre at (1500, 1000).
    const PlaneTransform planeToPixel{ SCALE * c, SCALE * s, SCALE * 1.02 * s, -SCALE * 1.02 * c, 1500, 1000 };
    CalibratedMap map(qpath("imported.jpg"));
    map.imgW = 3000;
    map.imgH = 2000;
    EXPECT_FALSE(map.setAffine(truth.positionOf(1500, 1000), PlaneTransform{ 1, 0, 0, 1, 0, 0 })); // mirrored
    ASSERT_TRUE(map.setAffine(truth.positionOf(1500, 1000), planeToPixel));
    EXPECT_TRUE(map.isCalibrated());
    EXPECT_LE(worstError(map, truth), 0.05);
    EXPECT_NEAR(map.rotationDegrees(), 3.0, 1e-6);
    EXPECT_NEAR(map.dScPixelOnMeters, SCALE * std::sqrt(1.02), 1e-9);
    // Bounds hold all four corners of the turned image.
    for (const QPoint corner : { QPoint(0, 0), QPoint(2999, 0), QPoint(0, 1999), QPoint(2999, 1999) }) {
        const GeoPoint p = truth.positionOf(corner.x(), corner.y());
        EXPECT_LE(p.lat, map.maxLat + 1e-9);
        EXPECT_GE(p.lat, map.minLat - 1e-9);
        EXPECT_LE(p.lon, map.maxLon + 1e-9);
        EXPECT_GE(p.lon, map.minLon - 1e-9);
    }
}

TEST_F(CalibratedMapFitTest, TilesOfARotatedScanKeepItsAccuracyAndAreDrawnInPlace)
{
    // Small enough for coded pixels (each pixel's colour tells its coordinates).
    SyntheticMap truth(46.5, 7.9, 1200, 800, SCALE, 3.0);
    MapReferenceFile f;
    f.imageName = "scan.png";
    f.width = 1200;
    f.height = 800;
    for (const QPoint at :
        { QPoint(100, 80), QPoint(1100, 90), QPoint(1120, 700), QPoint(90, 720), QPoint(600, 400) }) {
        const GeoPoint p = truth.positionOf(at.x(), at.y());
        f.points.emplace_back(p.lat, p.lon, at.x(), at.y());
    }
    ASSERT_TRUE(f.write(path("scan.mpr")));
    ASSERT_TRUE(truth.codedImage().save(qpath("scan.png")));
    CalibratedMap map(qpath("scan.mpr"));
    ASSERT_EQ(map.fit(), CalibratedMap::Fit::AFFINE);

    std::filesystem::create_directories(path("tiles"));
    const auto saved = SubMapWriter::write(map, QRect(600, 400, 600, 400), qpath("tiles/scan_1_1.png"));
    ASSERT_TRUE(saved) << saved.problem().text();
    CalibratedMap tile(qpath("tiles/scan_1_1.mpr"));
    ASSERT_EQ(tile.fit(), CalibratedMap::Fit::AFFINE);
    ASSERT_EQ(tile.vRefPoints.size(), 4u);
    GeoDirection scratch;
    double worst = 0.0;
    for (int y = 0; y < 400; y += 57) {
        for (int x = 0; x < 600; x += 83) {
            GeoPoint p = truth.positionOf(600 + x, 400 + y);
            const QPointF at = tile.pixelOf(p, scratch);
            worst = std::max(worst, std::hypot(at.x() - x, at.y() - y));
        }
    }
    EXPECT_LE(worst, 0.5);

    // The set draws the turned tile where its pixels lie: view pixel of a known position
    // shows the scan pixel of that position.
    TiledMap set(qpath("tiles"));
    ASSERT_EQ(set.mapCount(), 1);
    QImage view(200, 200, QImage::Format_RGB32);
    for (const QPoint known : { QPoint(800, 550), QPoint(1000, 700), QPoint(700, 450) }) {
        const GeoPoint where = truth.positionOf(known.x(), known.y());
        set.setMapCenter(MapReferencePoint(where.lat, where.lon, 100, 100));
        set.setScale(SCALE);
        QPainter g(&view);
        set.drawIn(g, view.rect(), QColor::fromRgb(SyntheticMap::BACKGROUND));
        g.end();
        QPoint shown;
        ASSERT_TRUE(SyntheticMap::decode(view.pixel(100, 100), shown)) << known.x();
        EXPECT_LE(std::hypot(shown.x() - known.x(), shown.y() - known.y()), 1.5) << known.x() << "," << known.y();
    }
}

// The map's transform is the core's, in doubles; pixels and positions stay those the toolkit's
// QTransform gives for the same six numbers, to the bit: north-up pairs, fitted and imported
// turns, terms within rounding noise of north up, and ones that cannot be inverted.
TEST_F(CalibratedMapFitTest, TheTransformGivesTheToolkitsNumbersToTheBit)
{
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a == 0 && b == 0); };
    std::vector<PlaneTransform> cases = {
        PlaneTransform::northUp(0.25, 749, 829),
        PlaneTransform::northUp(1.0, 320, 320),
        PlaneTransform{ 0.2493, -0.0009, -0.0009, -0.2494, 749.6, 829.1 },
        PlaneTransform{ 2.0, 1e-17, -3e-17, -2.0, 500, 400 },
        PlaneTransform{ 1.0 + 1e-13, 0, 0, 1.0 - 1e-13, 7.5, -2.5 },
        PlaneTransform{ 1, 0, 0, 1, 1e-13, 0 },
        PlaneTransform{ 1e-7, 0, 0, -1e-7, 10, 10 },
        PlaneTransform{ 1e-7, 2e-7, 1e-7, 2e-7, 10, 10 },
        PlaneTransform{},
    };
    std::mt19937 random(7100);
    std::uniform_real_distribution<double> term(-3.0, 3.0);
    std::uniform_real_distribution<double> shift(-5000.0, 5000.0);
    for (int k = 0; k < 200; ++k) {
        cases.push_back({ term(random), term(random), term(random), term(random), shift(random), shift(random) });
    }
    for (const PlaneTransform& t : cases) {
        const QTransform q(t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
        SCOPED_TRACE(::testing::Message()
            << t.m11 << " " << t.m12 << " " << t.m21 << " " << t.m22 << " " << t.dx << " " << t.dy);
        bool qtInvertible = false;
        const QTransform qi = q.inverted(&qtInvertible);
        PlaneTransform inverse;
        ASSERT_EQ(t.inverse(inverse), qtInvertible);
        EXPECT_TRUE(same(t.determinant(), q.determinant()));
        for (const QPointF p : { QPointF(0, 0), QPointF(17.25, -3.5), QPointF(2999, 1999), QPointF(-1e5, 3e4) }) {
            const PlaneTransform::Point a = t.apply(p.x(), p.y());
            const QPointF b = q.map(p);
            EXPECT_TRUE(same(a.x, b.x()) && same(a.y, b.y())) << a.x << " " << b.x() << ", " << a.y << " " << b.y();
            if (qtInvertible) {
                const PlaneTransform::Point c = inverse.apply(p.x(), p.y());
                const QPointF d = qi.map(p);
                EXPECT_TRUE(same(c.x, d.x()) && same(c.y, d.y())) << c.x << " " << d.x() << ", " << c.y << " " << d.y();
            }
        }
    }
}

} // namespace
} // namespace roamtrace::maputils::test

namespace roamtrace::maputils::test {
namespace {

// A 60 km sheet drawn on its UTM grid (zone 32 north, 3.5 degrees east of the zone's central
// meridian at 60 degrees north, 2 m per pixel, turned 0.3 degrees on the scanner): its
// kilometre lines are straight on the sheet, where the plane tangent at its centre bends them.
class GridSheet {
public:
    static constexpr int SIDE = 30000; // pixels
    GridSheet()
    {
        double gamma = 0, k = 0;
        int zone = 0;
        bool northp = true;
        GeographicLib::UTMUPS::Forward(60.0, 12.5, zone, northp, myE0, myN0, gamma, k, 32);
        myE0 = std::round(myE0 / 1000.0) * 1000.0 - 30000.0;
        myN0 = std::round(myN0 / 1000.0) * 1000.0 + 30000.0;
    }
    // The true pixel of a grid position.
    QPointF pixelOf(double e, double n) const
    {
        const double c = std::cos(TURN), s = std::sin(TURN);
        const double u = (e - myE0) / 2.0, v = (myN0 - n) / 2.0;
        return { c * u - s * v, s * u + c * v };
    }
    GeoPoint positionOf(double e, double n) const
    {
        double lat = 0, lon = 0;
        GeographicLib::UTMUPS::Reverse(32, true, e, n, lat, lon);
        return GeoPoint(lat, lon, 0.0);
    }
    // The crossing i kilometres east and j south of the sheet's top-left corner.
    double easting(int i) const { return myE0 + 1000.0 * i; }
    double northing(int j) const { return myN0 - 1000.0 * j; }

private:
    static constexpr double TURN = 0.3 * 3.14159265358979323846 / 180.0;
    double myE0 = 0, myN0 = 0;
};

// The crossings a user picks: near the corners and the middle, kilometres from the top left.
const QPoint CROSSINGS[] = { { 1, 1 }, { 58, 1 }, { 58, 58 }, { 1, 58 }, { 30, 30 } };

class CalibratedMapGridFitTest : public ScratchDirTest {
protected:
    // A reference file of the sheet's crossings, each given in the grid (gridCode) or in
    // degrees (0); its bytes are returned in text.
    QString writeSheet(const std::string& name, const std::vector<int>& codes, std::string& text)
    {
        MapReferenceFile f;
        f.imageName = name + ".png";
        f.width = GridSheet::SIDE;
        f.height = GridSheet::SIDE;
        for (std::size_t k = 0; k < codes.size(); ++k) {
            const double e = sheet.easting(CROSSINGS[k].x());
            const double n = sheet.northing(CROSSINGS[k].y());
            const GeoPoint p = sheet.positionOf(e, n);
            const QPointF px = sheet.pixelOf(e, n);
            f.points.emplace_back(
                p.lat, p.lon, static_cast<int>(std::lround(px.x())), static_cast<int>(std::lround(px.y())));
            f.points.back().gridCode = codes[k];
        }
        EXPECT_TRUE(f.write(path(name + ".mpr")));
        text = slurp(path(name + ".mpr"));
        return qpath(name + ".mpr");
    }
    // The largest distance in pixels, over the sheet's kilometre crossings, between the true
    // pixel of a crossing and where the map puts its position.
    double worstError(CalibratedMap& map)
    {
        double worst = 0.0;
        GeoDirection scratch;
        for (int i = 0; i <= 60; i += 5) {
            for (int j = 0; j <= 60; j += 5) {
                GeoPoint p = sheet.positionOf(sheet.easting(i), sheet.northing(j));
                const QPointF truth = sheet.pixelOf(sheet.easting(i), sheet.northing(j));
                const QPointF at = map.pixelOf(p, scratch);
                worst = std::max(worst, std::hypot(at.x() - truth.x(), at.y() - truth.y()));
            }
        }
        return worst;
    }
    GridSheet sheet;
};

TEST_F(CalibratedMapGridFitTest, PointsAllGivenInOneGridAreFittedInItsPlane)
{
    std::string text;
    CalibratedMap grid(writeSheet("grid", { 32632, 32632, 32632, 32632, 32632 }, text));
    EXPECT_NE(text.find("\ngrid,EPSG:32632\n"), std::string::npos);
    ASSERT_EQ(grid.fit(), CalibratedMap::Fit::GRID) << grid.fitDescription().toStdString();
    // The crossings' pixels are whole: a third of a pixel off the drawn grid at most, which
    // the fit carries to the sheet's edges.
    EXPECT_LT(worstError(grid), 0.75);
    EXPECT_TRUE(grid.fitDescription().contains(QStringLiteral("5 points in UTM zone 32N, rotated 0.3\u00b0")))
        << grid.fitDescription().toStdString();
    for (std::size_t k = 0; k < grid.vRefPoints.size(); ++k) {
        // Whole pixels of 2 m and positions to 6 decimals.
        ASSERT_TRUE(grid.residualMetres(k).has_value());
        EXPECT_LT(*grid.residualMetres(k), 1.5) << k;
        EXPECT_LT(grid.residual(k), 0.75) << k;
    }
    // Pixel to position agrees: a crossing's pixel gives the crossing.
    GeoPoint back;
    const QPointF mid = sheet.pixelOf(sheet.easting(45), sheet.northing(15));
    grid.positionOf(mid.x(), mid.y(), back);
    GeoPoint truth = sheet.positionOf(sheet.easting(45), sheet.northing(15));
    EXPECT_LT(back.distance(truth), 1.0);

    // The same crossings with one point given in degrees: the tangent plane, which bends the
    // grid by pixels across such a sheet.
    CalibratedMap mixed(writeSheet("mixed", { 32632, 32632, 0, 32632, 32632 }, text));
    EXPECT_EQ(text.find("grid,"), std::string::npos);
    ASSERT_EQ(mixed.fit(), CalibratedMap::Fit::AFFINE);
    EXPECT_FALSE(mixed.residualMetres(0).has_value());
    EXPECT_GT(worstError(mixed), 2.0);

    // A copy for a worker converts alike, with a grid of its own.
    const std::unique_ptr<CalibratedMap> copy = grid.calibrationCopy();
    ASSERT_EQ(copy->fit(), CalibratedMap::Fit::GRID);
    GeoDirection scratch;
    GeoPoint p = sheet.positionOf(sheet.easting(20), sheet.northing(40));
    EXPECT_EQ(copy->pixelOf(p, scratch), grid.pixelOf(p, scratch));
}

// A point given in degrees leaves the grid; typed again in the grid, the grid fit returns,
// and the file written gains its grid line only then.
TEST_F(CalibratedMapGridFitTest, EditsFollowTheGridOfEveryPoint)
{
    std::string text;
    CalibratedMap map(writeSheet("edit", { 32632, 32632, 32632, 32632 }, text));
    ASSERT_EQ(map.fit(), CalibratedMap::Fit::GRID);
    const MapReferencePoint third = map.vRefPoints[2];
    ASSERT_TRUE(map.setReferencePosition(2, third.lat, third.lon));
    EXPECT_EQ(map.fit(), CalibratedMap::Fit::AFFINE);
    ASSERT_TRUE(map.saveReferenceFile(qpath("edit.mpr")));
    EXPECT_EQ(slurp(path("edit.mpr")).find("grid,"), std::string::npos);
    ASSERT_TRUE(map.setReferencePosition(2, third.lat, third.lon, 32632));
    EXPECT_EQ(map.fit(), CalibratedMap::Fit::GRID);
    ASSERT_TRUE(map.saveReferenceFile(qpath("edit.mpr")));
    const std::string saved = slurp(path("edit.mpr"));
    EXPECT_EQ(saved.substr(saved.size() - 17), "\ngrid,EPSG:32632\n");
    EXPECT_EQ(saved.substr(saved.find("\n", saved.find("\n", saved.find("\n") + 1) + 1)),
        text.substr(text.find("\n", text.find("\n", text.find("\n") + 1) + 1)))
        << "the points' lines and the grid line as written before";
    // A grid that is no projected grid is said, and the tangent plane used.
    for (MapReferencePoint& p : map.vRefPoints)
        p.gridCode = 4326;
    map.findOptimalRefPoint();
    EXPECT_EQ(map.fit(), CalibratedMap::Fit::AFFINE);
    EXPECT_TRUE(map.fitDescription().contains(QStringLiteral("not a projected grid")))
        << map.fitDescription().toStdString();
}

} // namespace
} // namespace roamtrace::maputils::test

namespace roamtrace::maputils::test {
namespace {

// A sheet whose four kilometre crossings were placed in UTM zone 32 north and saved: read
// back from its reference file (positions to 6 decimals), the map puts every grid position
// where GDAL's first-order GCP transform of the same crossings puts it, within a tenth of
// a pixel, and within a pixel of the scan itself between the crossings.
TEST_F(CalibratedMapGridFitTest, FourCrossingsFromTheFileAgreeWithGdalsGcpTransform)
{
    const QPoint picked[] = { { 1, 1 }, { 4, 1 }, { 4, 4 }, { 1, 4 } };
    MapReferenceFile f;
    f.imageName = "sheet.png";
    f.width = 3000;
    f.height = 3000;
    std::string gcps;
    for (const QPoint km : picked) {
        const double e = sheet.easting(km.x()), n = sheet.northing(km.y());
        const QPointF px = sheet.pixelOf(e, n);
        const GeoPoint p = sheet.positionOf(e, n);
        f.points.emplace_back(
            p.lat, p.lon, static_cast<int>(std::lround(px.x())), static_cast<int>(std::lround(px.y())));
        f.points.back().gridCode = 32632;
        gcps += " -gcp " + std::to_string(f.points.back().iX) + " " + std::to_string(f.points.back().iY) + " " +
            std::to_string(e) + " " + std::to_string(n);
    }
    ASSERT_TRUE(f.write(path("sheet.mpr")));
    CalibratedMap map(qpath("sheet.mpr"));
    ASSERT_EQ(map.fit(), CalibratedMap::Fit::GRID);

    std::string places;
    std::vector<QPoint> kms;
    for (int i = 0; i <= 6; i += 2) {
        for (int j = 0; j <= 6; j += 2) {
            places += std::to_string(sheet.easting(i)) + " " + std::to_string(sheet.northing(j)) + "\n";
            kms.emplace_back(i, j);
        }
    }
    const roamtrace::testing::CommandRun r =
        roamtrace::testing::runCommand("(printf '" + places + "' | gdaltransform -i" + gcps + " -order 1)", myDir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    GeoDirection scratch;
    std::size_t k = 0;
    for (double x = 0, y = 0, z = 0; in >> x >> y >> z; ++k) {
        ASSERT_LT(k, kms.size());
        const double e = sheet.easting(kms[k].x()), n = sheet.northing(kms[k].y());
        GeoPoint p = sheet.positionOf(e, n);
        const QPointF at = map.pixelOf(p, scratch);
        EXPECT_LT(std::hypot(at.x() - x, at.y() - y), 0.1) << kms[k].x() << "," << kms[k].y();
        // Within the crossings picked, whole pixels a half off leave less than one.
        const QPointF truth = sheet.pixelOf(e, n);
        if (kms[k].x() >= 1 && kms[k].x() <= 4 && kms[k].y() >= 1 && kms[k].y() <= 4) {
            EXPECT_LT(std::hypot(at.x() - truth.x(), at.y() - truth.y()), 1.0) << kms[k].x() << "," << kms[k].y();
        }
    }
    EXPECT_EQ(k, kms.size());
}

} // namespace
} // namespace roamtrace::maputils::test
