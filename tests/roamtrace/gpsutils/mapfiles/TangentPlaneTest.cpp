#include "roamtrace/gpsutils/mapfiles/TangentPlane.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace roamtrace::gpsutils {
namespace {

// A point east and north (metres) of an origin, at pixel (x, y).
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

// A 1000 x 800 map at 2 pixels per metre with its top-left pixel at 48 N 2 E: the pair's
// transform puts the centre pixel where it lies and takes every point back to its own pixel.
TEST(TangentPlaneTest, APairGivesScaleAndCentre)
{
    const GeoPoint origin(48.0, 2.0, 0.0);
    MapReferencePoint a = pointAt(origin, 0, 0, 0, 0);
    MapReferencePoint b = pointAt(origin, 499.5, -399.5, 999, 799);
    MapReferencePoint c = pointAt(origin, 100, -300, 200, 600);
    double scale = 0;
    GeoPoint centre;
    GeoDirection north;
    GeoDirection east;
    ASSERT_TRUE(TangentPlane::pairTransform(a, b, 500, 400, scale, centre, north, east));
    EXPECT_NEAR(scale, 2.0, 1e-4); // chord against the plane's distance, 640 m long
    const MapReferencePoint truth = pointAt(origin, 250, -200, 500, 400);
    EXPECT_NEAR(centre.lat, truth.lat, 1e-8);
    EXPECT_NEAR(centre.lon, truth.lon, 1e-8);
    EXPECT_EQ(centre.altSeaLevel, 0.0);
    GeoDirection scratch;
    for (MapReferencePoint* p : { &a, &b, &c }) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        TangentPlane::positionToPixel(centre, north, east, scale, 500, 400, *p, scratch, x, y);
        EXPECT_EQ(x, p->iX);
        EXPECT_EQ(y, p->iY);
        GeoPoint back;
        TangentPlane::pixelToPosition(centre, north, east, scale, 500, 400, p->iX, p->iY, back);
        // Within a fifth of a pixel (0.1 m): the sphere and the plane part by a few centimetres.
        EXPECT_NEAR(back.lat, p->lat, 1e-6);
        EXPECT_NEAR(back.lon, p->lon, 1.4e-6);
    }
}

TEST(TangentPlaneTest, APairOnOnePixelOrOnePositionGivesNoTransform)
{
    const GeoPoint origin(-33.9, 151.2, 0.0);
    const struct {
        const char* what;
        MapReferencePoint a;
        MapReferencePoint b;
    } rows[] = {
        { "one pixel", pointAt(origin, 0, 0, 10, 10), pointAt(origin, 50, 50, 10, 10) },
        { "one position", pointAt(origin, 20, 20, 10, 10), pointAt(origin, 20, 20, 90, 90) },
    };
    for (auto r : rows) {
        double scale = 7.0;
        GeoPoint centre(1.0, 2.0, 3.0);
        GeoDirection north;
        GeoDirection east;
        EXPECT_FALSE(TangentPlane::pairTransform(r.a, r.b, 50, 50, scale, centre, north, east)) << r.what;
        EXPECT_EQ(scale, 7.0) << r.what;
        EXPECT_EQ(centre.lat, 1.0) << r.what;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
