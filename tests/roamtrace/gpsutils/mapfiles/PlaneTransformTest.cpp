#include "roamtrace/gpsutils/mapfiles/PlaneTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace roamtrace::gpsutils {
namespace {

// Clockwise by deg on the screen, sx pixels per metre east and sy north, origin at (cx, cy).
PlaneTransform turned(double deg, double sx, double sy, double cx, double cy)
{
    const double c = std::cos(deg * std::numbers::pi / 180.0);
    const double s = std::sin(deg * std::numbers::pi / 180.0);
    return PlaneTransform{ sx * c, sx * s, sy * s, -sy * c, cx, cy };
}

TEST(PlaneTransformTest, NorthUpPutsTheOriginAtTheCentrePixelAndNorthUpward)
{
    const PlaneTransform t = PlaneTransform::northUp(0.5, 320, 240);
    const auto origin = t.apply(0, 0);
    EXPECT_EQ(origin.x, 320);
    EXPECT_EQ(origin.y, 240);
    const auto northEast = t.apply(10, 10); // metres east, north
    EXPECT_EQ(northEast.x, 325);
    EXPECT_EQ(northEast.y, 235);
    EXPECT_EQ(t.determinant(), -0.25);
    EXPECT_EQ(t.rotationDegrees(), 0.0);
}

TEST(PlaneTransformTest, TheInverseTakesEveryPixelBack)
{
    const struct {
        const char* what;
        PlaneTransform t;
    } rows[] = {
        { "north up", PlaneTransform::northUp(0.25, 749, 829) },
        { "turned 3 degrees, rows stretched", turned(3.0, 1.0, 1.02, 1500, 1000) },
        { "turned -170 degrees", turned(-170.0, 4.0, 4.0, -20, 7) },
        { "shifted only", PlaneTransform{ 1, 0, 0, 1, 12.5, -3 } },
        { "identity", PlaneTransform{} },
    };
    for (const auto& r : rows) {
        PlaneTransform inverse;
        ASSERT_TRUE(r.t.inverse(inverse)) << r.what;
        for (const PlaneTransform::Point p : { PlaneTransform::Point{ 0, 0 }, { 2999, 1999 }, { -415.5, 77.25 } }) {
            const auto back = inverse.apply(r.t.apply(p));
            EXPECT_NEAR(back.x, p.x, 1e-9) << r.what;
            EXPECT_NEAR(back.y, p.y, 1e-9) << r.what;
        }
    }
}

TEST(PlaneTransformTest, RotationIsClockwiseDegreesWhateverTheScales)
{
    for (const double deg : { 0.0, 1.0, -2.5, 45.0, 179.0, -90.0 }) {
        EXPECT_NEAR(turned(deg, 0.3, 0.3, 0, 0).rotationDegrees(), deg, 1e-9) << deg;
        EXPECT_NEAR(turned(deg, 2.0, 2.0, 5, 5).rotationDegrees(), deg, 1e-9) << deg;
    }
}

// A map seen from above has rows growing southward, so a negative determinant; anything else
// is no map to draw by.
TEST(PlaneTransformTest, OnlyFiniteUnmirroredTransformsAreMaps)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        PlaneTransform t;
        bool map;
        bool invertible;
    } rows[] = {
        { PlaneTransform::northUp(1.0, 0, 0), true, true }, { turned(30.0, 0.1, 0.2, 10, 10), true, true },
        { PlaneTransform{}, false, true }, // mirrored: north downward
        { PlaneTransform{ 1, 2, 2, 4, 0, 0 }, false, false }, // singular
        { PlaneTransform::northUp(1e-7, 0, 0), true, true }, // each scale above 1e-12
        { turned(30.0, 1e-7, 1e-7, 0, 0), true, false }, // a determinant within 1e-12 of 0
        { PlaneTransform{ 1, 0, 0, -1, inf, 0 }, false, true },
        { PlaneTransform{ nan, 0, 0, -1, 0, 0 }, false, true }, // NaN is not near 0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.t.m11 << " " << r.t.m12 << " " << r.t.m21 << " " << r.t.m22 << " "
                                        << r.t.dx << " " << r.t.dy);
        EXPECT_EQ(r.t.isUnmirrored(), r.map);
        PlaneTransform inverse{ 9, 9, 9, 9, 9, 9 };
        EXPECT_EQ(r.t.inverse(inverse), r.invertible);
        if (!r.invertible) {
            EXPECT_EQ(inverse.m11, 9.0); // left as it was
        }
    }
}

} // namespace
} // namespace roamtrace::gpsutils
