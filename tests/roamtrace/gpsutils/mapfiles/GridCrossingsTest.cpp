#include "roamtrace/gpsutils/mapfiles/GridCrossings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace roamtrace::gpsutils {
namespace {

// A 1 km grid on a sheet turned by 1.5 degrees, 0.4724 pixels per metre.
std::array<double, 2> pixelOf(double e, double n)
{
    const double scale = 300 / 0.0254 / 25000, turn = 1.5 * std::numbers::pi / 180;
    const double de = (e - 412000) * scale, dn = (n - 5126000) * scale;
    return { 120.5 + de * std::cos(turn) + dn * std::sin(turn), 80.25 + de * std::sin(turn) - dn * std::cos(turn) };
}

// The first crossing typed, every later one counted: its neighbours by one spacing, then by
// the pixels per metre of two, then by the fit of three, however far the next pick lies.
TEST(GridCrossingsTest, NeighboursCountUpByTheSpacing)
{
    GridCrossings crossings(1000);
    double e = 0, n = 0;
    EXPECT_FALSE(crossings.countUp(10, 10, e, n)); // nothing typed yet
    const auto first = pixelOf(412000, 5126000);
    crossings.add(first[0] + 0.3, first[1] - 0.2, 412000, 5126000);
    const struct {
        double e, n; // the crossing picked, a third of a pixel off
    } picks[] = { { 413000, 5126000 }, { 413000, 5125000 }, { 416000, 5122000 }, { 411000, 5127000 } };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.e);
        const auto px = pixelOf(pick.e, pick.n);
        ASSERT_TRUE(crossings.countUp(px[0] - 0.3, px[1] + 0.3, e, n));
        EXPECT_EQ(e, pick.e);
        EXPECT_EQ(n, pick.n);
        crossings.add(px[0] - 0.3, px[1] + 0.3, e, n);
    }
    // Below the first one, with one crossing known: one spacing south.
    GridCrossings one(1000);
    one.add(first[0], first[1], 412000, 5126000);
    const auto below = pixelOf(412000, 5125000);
    ASSERT_TRUE(one.countUp(below[0], below[1], e, n));
    EXPECT_EQ(e, 412000);
    EXPECT_EQ(n, 5125000);
}

} // namespace
} // namespace roamtrace::gpsutils
