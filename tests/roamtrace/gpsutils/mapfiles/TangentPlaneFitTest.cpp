#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

// A scan turned 2 degrees clockwise, 0.5 pixels per metre east and 0.515 north, its centre
// pixel (1500, 1000) at 46.5 N 7.9 E: samples with the true position of each pixel.
class TangentPlaneFitTest : public ::testing::Test {
protected:
    TangentPlaneFitTest()
    {
        myCentre.computeCartesian();
        GeoDirection::vectorsNorthEast(myCentre, myNorth, myEast);
        const double c = std::cos(2.0 * std::numbers::pi / 180.0);
        const double s = std::sin(2.0 * std::numbers::pi / 180.0);
        myTruth = PlaneTransform{ 0.5 * c, 0.5 * s, 0.515 * s, -0.515 * c, 1500, 1000 };
        EXPECT_TRUE(myTruth.inverse(myPixelToPlane));
    }
    TangentPlaneFit::Sample at(double x, double y)
    {
        TangentPlaneFit::Sample s{ x, y, {} };
        const PlaneTransform::Point m = myPixelToPlane.apply(x, y);
        myCentre.moveBy(true, myEast, m.x, myNorth, m.y, s.position);
        return s;
    }
    std::vector<TangentPlaneFit::Sample> corners()
    {
        return { at(0, 0), at(2999, 0), at(2999, 1999), at(0, 1999), at(1500, 1000) };
    }

    GeoPoint myCentre{ 46.5, 7.9, 0.0 };
    GeoDirection myNorth;
    GeoDirection myEast;
    PlaneTransform myTruth;
    PlaneTransform myPixelToPlane;
};

TEST_F(TangentPlaneFitTest, FitsATurnedStretchedScanWithinAHundredthOfAPixel)
{
    auto refs = corners();
    TangentPlaneFit fit;
    ASSERT_TRUE(fit.fit(refs[0].position, 1500, 1000, refs));
    EXPECT_NEAR(fit.planeToPixel().rotationDegrees(), 2.0, 1e-3);
    EXPECT_NEAR(fit.centre().lat, 46.5, 1e-9);
    EXPECT_NEAR(fit.centre().lon, 7.9, 1e-9);
    std::vector<TangentPlaneFit::Sample> grid;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            grid.push_back(at(299.9 * i, 199.9 * j));
        }
    }
    EXPECT_LT(fit.maxResidual(grid), 0.01);
}

// Each point's residual is its own: a point clicked 6 pixels off shows as the worst; the others
// share less of it.
TEST_F(TangentPlaneFitTest, ResidualsArePerPoint)
{
    auto refs = corners();
    for (const auto& [x, y] :
        { std::pair{ 700.0, 1700.0 }, { 2300.0, 300.0 }, { 2300.0, 1700.0 }, { 1500.0, 100.0 } }) {
        refs.push_back(at(x, y));
    }
    refs.push_back(at(700, 300));
    refs.back().x += 6.0;
    TangentPlaneFit fit;
    ASSERT_TRUE(fit.fit(refs[4].position, 1500, 1000, refs));
    const double off = fit.residual(refs.back().position, refs.back().x, refs.back().y);
    EXPECT_GT(off, 4.0);
    EXPECT_EQ(fit.maxResidual(refs), off);
    for (std::size_t k = 0; k + 1 < refs.size(); ++k) {
        EXPECT_LT(fit.residual(refs[k].position, refs[k].x, refs[k].y), off / 2) << k;
    }
}

TEST_F(TangentPlaneFitTest, TooFewPointsOrPointsInALineKeepTheFitAsItWas)
{
    auto refs = corners();
    TangentPlaneFit fit;
    ASSERT_TRUE(fit.fit(refs[0].position, 1500, 1000, refs));
    const PlaneTransform before = fit.planeToPixel();
    std::vector<TangentPlaneFit::Sample> two = { at(0, 0), at(2999, 1999) };
    std::vector<TangentPlaneFit::Sample> line = { at(0, 0), at(1000, 1000), at(2000, 2000), at(1500, 1501) };
    std::vector<TangentPlaneFit::Sample> none;
    for (auto* samples : { &two, &line, &none }) {
        EXPECT_FALSE(fit.fit(refs[0].position, 1500, 1000, *samples));
        EXPECT_EQ(fit.planeToPixel().m11, before.m11);
        EXPECT_EQ(fit.planeToPixel().dy, before.dy);
    }
}

} // namespace
} // namespace roamtrace::gpsutils
