#include "roamtrace/gpsutils/geo/CoordinateFormat.h"

#include <gtest/gtest.h>

namespace roamtrace::gpsutils {
namespace {

using Kind = CoordinateFormat::Kind;

// Every name reads back as the format that wrote it, in any case; other words are refused.
TEST(CoordinateFormatTest, NamesReadBack)
{
    const CoordinateFormat formats[] = {
        { Kind::DMS, 5, 0 },
        { Kind::Degrees, 5, 0 },
        { Kind::DegreesMinutes, 5, 0 },
        { Kind::UTM, 5, 0 },
        { Kind::MGRS, 5, 0 },
        { Kind::MGRS, 1, 0 },
        { Kind::MGRS, 3, 0 },
        { Kind::OSGB, 5, 0 },
        { Kind::OSGB, 2, 0 },
        { Kind::OSGBNumeric, 5, 0 },
        { Kind::LV95, 5, 0 },
        { Kind::EPSG, 5, 3035 },
    };
    for (const CoordinateFormat& f : formats) {
        SCOPED_TRACE(f.name());
        EXPECT_EQ(CoordinateFormat::fromName(f.name()), f);
    }
    EXPECT_EQ((CoordinateFormat{ Kind::MGRS, 3, 0 }.name()), "mgrs100m");
    EXPECT_EQ((CoordinateFormat{ Kind::MGRS, 1, 0 }.label()), "MGRS 10 km");
    EXPECT_EQ(CoordinateFormat::fromName("EPSG:2056")->kind, Kind::EPSG);
    EXPECT_EQ(CoordinateFormat::fromName("epsg:2056")->gridCode(), 2056);
    EXPECT_EQ(CoordinateFormat::fromName("MGRS")->digits, 5);
    for (const char* bad : { "", "mgrs5m", "EPSG:", "EPSG:0", "EPSG:12a", "EPSG:1234567", "utm1m", "latlon" })
        EXPECT_EQ(CoordinateFormat::fromName(bad), std::nullopt) << bad;
}

} // namespace
} // namespace roamtrace::gpsutils
