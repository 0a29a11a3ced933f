#include "roamtrace/gpsutils/mapfiles/GridPlaneFit.h"

#include "tests/support/CommandRun.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

// A 1:25000 sheet scanned at 300 dpi (0.4724 pixels per metre), turned by 1.5 degrees on the
// scanner, with a printed 1 km UTM grid: the pixel where a grid crossing lands, and the
// clicking error of a user who picks it (a third of a pixel at most).
struct Scan {
    double scale = 300 / 0.0254 / 25000;
    double turn = 1.5 * std::numbers::pi / 180;
    double x0 = 120.5, y0 = 80.25; // pixel of E 412000 N 5126000
    std::array<double, 2> pixelOf(double e, double n) const
    {
        const double de = (e - 412000) * scale, dn = (n - 5126000) * scale;
        return { x0 + de * std::cos(turn) + dn * std::sin(turn), y0 + de * std::sin(turn) - dn * std::cos(turn) };
    }
};

// Four crossings picked on the scan calibrate it as GDAL's first-order GCP transform does,
// within a pixel (in fact to far below), both ways; each residual is given in pixels and metres.
TEST(GridPlaneFitTest, FourKilometreCrossingsAgreeWithGdalsGcpTransform)
{
    const Scan scan;
    const double clicks[4][2] = { { 0.3, -0.2 }, { -0.25, 0.1 }, { 0.1, 0.33 }, { -0.3, -0.3 } };
    const double grid[4][2] = { { 412000, 5126000 }, { 415000, 5126000 }, { 412000, 5123000 }, { 415000, 5123000 } };
    std::vector<GridPlaneFit::Sample> samples;
    std::string gcps;
    for (int k = 0; k < 4; ++k) {
        const auto px = scan.pixelOf(grid[k][0], grid[k][1]);
        const GridPlaneFit::Sample s{ px[0] + clicks[k][0], px[1] + clicks[k][1], grid[k][0], grid[k][1] };
        samples.push_back(s);
        char b[160];
        std::snprintf(b, sizeof b, " -gcp %.6f %.6f %.3f %.3f", s.x, s.y, s.easting, s.northing);
        gcps += b;
    }
    GridPlaneFit fit;
    ASSERT_TRUE(fit.fit(samples));
    for (const auto& s : samples) {
        EXPECT_LT(fit.residualPixels(s), 0.5);
        EXPECT_NEAR(fit.residualMetres(s), fit.residualPixels(s) / scan.scale, 0.05); // the same error
    }

    // GDAL's transform of pixels across the sheet, and back.
    const roamtrace::test::ScratchDir dir;
    std::string pixels, places;
    std::vector<std::array<double, 2>> pixelList, placeList;
    for (double x = 0; x <= 1600; x += 400) {
        for (double y = 0; y <= 1600; y += 400) {
            pixels += std::to_string(x) + " " + std::to_string(y) + "\n";
            pixelList.push_back({ x, y });
            const double e = 412000 + x * 2, n = 5126000 - y * 2;
            places += std::to_string(e) + " " + std::to_string(n) + "\n";
            placeList.push_back({ e, n });
        }
    }
    const auto gdal = [&](const std::string& input, bool inverse) {
        const roamtrace::testing::CommandRun r = roamtrace::testing::runCommand(
            "(printf '" + input + "' | gdaltransform" + (inverse ? " -i" : "") + gcps + " -order 1)", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::array<double, 2>> out;
        std::istringstream in(r.out);
        for (double a = 0, b = 0, z = 0; in >> a >> b >> z;)
            out.push_back({ a, b });
        return out;
    };
    const auto forward = gdal(pixels, false);
    ASSERT_EQ(forward.size(), pixelList.size());
    for (std::size_t i = 0; i < forward.size(); ++i) {
        const PlaneTransform::Point g = fit.pixelToGrid().apply(pixelList[i][0], pixelList[i][1]);
        // Within a pixel's worth of ground, and in fact within a millimetre.
        EXPECT_NEAR(g.x, forward[i][0], 0.001);
        EXPECT_NEAR(g.y, forward[i][1], 0.001);
    }
    const auto inverse = gdal(places, true);
    ASSERT_EQ(inverse.size(), placeList.size());
    for (std::size_t i = 0; i < inverse.size(); ++i) {
        const PlaneTransform::Point p = fit.gridToPixel().apply(placeList[i][0], placeList[i][1]);
        EXPECT_NEAR(p.x, inverse[i][0], 1e-3);
        EXPECT_NEAR(p.y, inverse[i][1], 1e-3);
        const auto truth = scan.pixelOf(placeList[i][0], placeList[i][1]);
        EXPECT_NEAR(p.x, truth[0], 1.0); // and within a pixel of the scan itself
        EXPECT_NEAR(p.y, truth[1], 1.0);
    }
}

TEST(GridPlaneFitTest, RefusesTooFewPointsALineAndAMirror)
{
    GridPlaneFit fit;
    const GridPlaneFit::Sample two[] = { { 0, 0, 0, 0 }, { 10, 10, 10, -10 } };
    EXPECT_FALSE(fit.fit(two));
    const GridPlaneFit::Sample line[] = { { 0, 0, 0, 0 }, { 10, 10, 10, -10 }, { 20, 20, 20, -20 } };
    EXPECT_FALSE(fit.fit(line));
    // Northing growing downwards: the sheet seen from below.
    const GridPlaneFit::Sample mirror[] = { { 0, 0, 0, 0 }, { 10, 0, 10, 0 }, { 0, 10, 0, 10 } };
    EXPECT_FALSE(fit.fit(mirror));
    const GridPlaneFit::Sample good[] = { { 0, 0, 0, 0 }, { 10, 0, 10, 0 }, { 0, 10, 0, -10 } };
    EXPECT_TRUE(fit.fit(good));
}

} // namespace
} // namespace roamtrace::gpsutils
