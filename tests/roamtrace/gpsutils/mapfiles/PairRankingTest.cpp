#include "roamtrace/gpsutils/mapfiles/PairRanking.h"

#include "roamtrace/gpsutils/geo/GeoDirection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

// Four points of a north-up map at 1 pixel per metre; points 2 and 3 were put on one pixel.
std::vector<MapReferencePoint> points()
{
    GeoPoint origin(48.0, 2.0, 0.0);
    GeoDirection n;
    GeoDirection e;
    GeoDirection::vectorsNorthEast(origin, n, e);
    std::vector<MapReferencePoint> p(4);
    const int pixels[4][2] = { { 0, 0 }, { 900, 700 }, { 450, 100 }, { 450, 100 } };
    const double metres[4][2] = { { 0, 0 }, { 900, -700 }, { 450, -100 }, { 460, -120 } };
    for (std::size_t k = 0; k < 4; ++k) {
        origin.moveBy(true, e, metres[k][0], n, metres[k][1], p[k]);
        p[k].iX = pixels[k][0];
        p[k].iY = pixels[k][1];
    }
    return p;
}

TEST(PairRankingTest, EveryPairWithAScaleInTheOrderOfTheFullSearch)
{
    auto p = points();
    std::vector<PairRanking::Candidate> best;
    PairRanking::rank(p, best);
    ASSERT_EQ(best.size(), 10u); // 12 ordered pairs, less the two on one pixel
    for (std::size_t k = 1; k < best.size(); ++k) {
        const auto& a = best[k - 1];
        const auto& b = best[k];
        EXPECT_TRUE(a.i > b.i || (a.i == b.i && a.j > b.j)) << k;
    }
    for (const auto& c : best) {
        EXPECT_FALSE((c.i == 2 && c.j == 3) || (c.i == 3 && c.j == 2));
        EXPECT_GE(c.error, 0.0);
    }
    // Point 3 lies 22 m from its pixel: every pair that uses it to place the map misses more.
    const auto least =
        std::min_element(best.begin(), best.end(), [](const auto& a, const auto& b) { return a.error < b.error; });
    EXPECT_NE(least->i, 3);
    EXPECT_NE(least->j, 3);
}

TEST(PairRankingTest, FewerThanTwoPointsGiveNoPair)
{
    std::vector<PairRanking::Candidate> best{ { 1.0, 0, 1 } };
    std::vector<MapReferencePoint> one(1);
    PairRanking::rank(one, best);
    EXPECT_TRUE(best.empty());
}

} // namespace
} // namespace roamtrace::gpsutils
