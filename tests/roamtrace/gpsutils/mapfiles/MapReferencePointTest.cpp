#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace roamtrace::gpsutils {
namespace {

TEST(MapReferencePointTest, PointLineIs46BytesOfFixedWidthFields)
{
    struct Row {
        double lat, lon, alt;
        int x, y;
        const char* line;
    };
    const Row rows[] = {
        { 48.858222, 2.2945, 0.0, 123, 456, " 48.858222, 002.294500, 0000.00, 00123, 00456\n" },
        { -33.8568, -151.2153, -12.345, 0, 99999, "-33.856800,-151.215300,-0012.35, 00000, 99999\n" },
        // The sign follows the value, not its rounding; too many integer digits give nines.
        { -0.0000001, 0.0, 12345.0, -1, 123456, "-00.000000, 000.000000, 9999.00,-00001, 99999\n" },
    };
    for (const Row& r : rows) {
        MapReferencePoint p(r.lat, r.lon, r.x, r.y);
        p.altSeaLevel = r.alt;
        std::array<char, 256> buf{};
        const int n = p.formatInBuffer(buf);
        EXPECT_EQ(n, MapReferencePoint::LINE_LENGTH) << r.line;
        EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(n)), r.line);
    }
}

TEST(MapReferencePointTest, CopyTakesThePixelOnlyFromAReferencePoint)
{
    MapReferencePoint a(10.0, 20.0, 5, 6);
    MapReferencePoint b;
    b.copyFrom(a);
    EXPECT_EQ(b.iX, 5);
    EXPECT_EQ(b.lat, 10.0);
    GeoPoint plain(1.0, 2.0);
    b.copyFrom(plain);
    EXPECT_EQ(b.lat, 10.0); // other kinds are not taken
    b.initialise();
    EXPECT_EQ(b.iX, -1);
    EXPECT_FALSE(b.hasLatLon());
}

} // namespace
} // namespace roamtrace::gpsutils
