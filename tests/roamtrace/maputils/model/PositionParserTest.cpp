#include "roamtrace/maputils/model/PositionParser.h"

#include <gtest/gtest.h>

#include <string>

namespace roamtrace::maputils {
namespace {

using Kind = CoordinateFormat::Kind;

// Well-written references in the forms people write them, each with where it lies (from
// GeoConvert and cs2cs) and the start of what is said back.
TEST(PositionParserTest, ReadsEveryFormatAsWritten)
{
    struct Row {
        const char* typed;
        double lat, lon; // degrees, within 1e-7 (1 cm)
        Kind kind;
        const char* understood; // the beginning of ParsedPosition::understood
    };
    const Row rows[] = {
        // MGRS: the square's centre; blanks, case and fewer digits.
        { "32TMN1234523456", 42.6585825620, 7.9305025053, Kind::MGRS,
            "32TMN 12345 23456, MGRS 1 m square in UTM zone 32 north" },
        { "32tmn 12345 23456", 42.6585825620, 7.9305025053, Kind::MGRS, "32TMN 12345 23456, MGRS 1 m" },
        { " 32T MN 12345 23456 ", 42.6585825620, 7.9305025053, Kind::MGRS, "32TMN 12345 23456" },
        { "32TMN1234", 42.75803562, 7.93068170, Kind::MGRS, "32TMN 12 34, MGRS 1 km square" },
        // UTM with a band, a hemisphere letter or word; leading zeros.
        { "32T 0412345 5123456", 46.25902331, 7.86265709, Kind::UTM, "32T 412345 5123456, UTM zone 32 north" },
        { "32t 412345 5123456", 46.25902331, 7.86265709, Kind::UTM, "32T 412345 5123456, UTM zone 32 north" },
        { "32 north 412345 5123456", 46.25902331, 7.86265709, Kind::UTM, "32T 412345 5123456, UTM zone 32 north" },
        { "32 N 412345, 5123456", 46.25902331, 7.86265709, Kind::UTM, "32T 412345 5123456" },
        // UPS by its polar letter.
        { "Z 2000000 1888973.48", 89.0000000011, 0.0, Kind::UTM, "Z 2000000 1888973, UPS north" },
        // The British grid, by letters (fewer digits: the square's centre) and in metres.
        { "TQ 30008 80456", 51.5080913, -0.1280634, Kind::OSGB, "TQ 30008 80456, British National Grid 1 m square" },
        { "tq3000880456", 51.5080913, -0.1280634, Kind::OSGB, "TQ 30008 80456" },
        { "OSGB 530000 180000", 51.5039908, -0.1283539, Kind::OSGBNumeric,
            "E 530000 N 180000, OSGB36 / British National Grid" },
        { "EPSG:27700 530000 180000", 51.5039908, -0.1283539, Kind::OSGBNumeric, "E 530000 N 180000" },
        // LV95 by its name, or by its ranges alone.
        { "LV95 2600000 1200000", 46.9510828, 7.4386324, Kind::LV95, "E 2600000 N 1200000, CH1903+ / LV95" },
        { "2600000 1200000", 46.9510828, 7.4386324, Kind::LV95, "E 2600000 N 1200000" },
        { "epsg 32632 500000 5000000", 45.1534772, 9.0, Kind::EPSG, "E 500000 N 5000000, WGS 84 / UTM zone 32N" },
        // Degrees in their forms.
        { "47.5 8.25", 47.5, 8.25, Kind::Degrees,
            "47.500000\xC2\xB0N 8.250000\xC2\xB0"
            "E, latitude and longitude" },
        { "-33.8568, 151.2153", -33.8568, 151.2153, Kind::Degrees, "33.856800\xC2\xB0S" },
        { "8.25E 47.5N", 47.5, 8.25, Kind::Degrees, "47.500000\xC2\xB0N" },
        { "N47.5 E8.25", 47.5, 8.25, Kind::Degrees, "47.500000\xC2\xB0N" },
        { "47\xC2\xB0"
          "30'N 8\xC2\xB0"
          "15'E",
            47.5, 8.25, Kind::Degrees, "47.500000\xC2\xB0N" },
        { "47 30 N 8 15 E", 47.5, 8.25, Kind::Degrees, "47.500000\xC2\xB0N" },
        { "47 30 36 n 8 15 0 w", 47.51, -8.25, Kind::Degrees, "47.510000\xC2\xB0N 8.250000\xC2\xB0W" },
        { "S 33 51.408 E 151 12.918", -33.8568, 151.2153, Kind::Degrees, "33.856800\xC2\xB0S" },
    };
    const PositionParser parser(CoordinateFormat{ Kind::DMS, 5, 0 });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto read = parser.parse(row.typed);
        ASSERT_TRUE(read) << read.problem().text();
        const ParsedPosition& p = *read;
        EXPECT_NEAR(p.lat, row.lat, 1e-7);
        EXPECT_NEAR(p.lon, row.lon, 1e-7);
        EXPECT_EQ(p.format.kind, row.kind);
        EXPECT_TRUE(p.understood.starts_with(row.understood)) << p.understood;
    }
}

// Typos and texts two formats could mean are refused with the reason, never guessed.
TEST(PositionParserTest, RefusesTyposWithTheReason)
{
    struct Row {
        const char* typed;
        const char* reason; // a part of the error
    };
    const Row rows[] = {
        { "", "no position typed" },
        { "32TMN 1234 234", "the easting has 4 digits and the northing 3" },
        { "32TMN123", "even number of digits" },
        { "32TMN12345234567", "even number of digits" },
        { "32T", "" }, // a grid zone alone
        { "32TIN1234523456", "" }, // no I in MGRS
        { "61U 412345 5123456", "UTM zones are 1 to 60" },
        { "32N 412345 5123456", "lies in latitude band T, not N; for a hemisphere write 32 north or 32 south" },
        { "32S 412345 6123456", "not S; for a hemisphere write 32 north or 32 south" },
        { "32U 412345 5123456", "lies in latitude band T, not U" },
        { "32 412345 5123456", "write the latitude band (32T) or the hemisphere (32 north) after the zone" },
        { "32I 412345 5123456", "I is no latitude band" },
        { "TQ 300 8045", "the easting has 3 digits and the northing 4" },
        { "TQ30081", "" }, // odd digits
        { "412345 5123456", "too large for degrees; name the grid" },
        { "EPSG:4326 10 20", "not a projected grid" },
        { "EPSG:27700 9530000 180000", "lies outside OSGB36 / British National Grid" },
        { "LV95 600000 200000", "lies outside CH1903+ / LV95" },
        { "EPSG: 530000 180000", "EPSG is followed by the grid's code number" },
        { "95.5 8.25", "" }, // latitude beyond 90
        { "47.5 188.25", "" },
        { "47 30 8 15", "degrees need N or S and E or W" },
        { "47.5N 8.25N", "" }, // two latitudes
        { "hello world", "" },
    };
    const PositionParser parser(CoordinateFormat{ Kind::DMS, 5, 0 });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const auto read = parser.parse(row.typed);
        ASSERT_FALSE(read) << read->understood;
        const std::string& error = read.problem().reason();
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    }
}

// Two bare numbers are the chosen numeric grid's metres; with degrees chosen they are refused.
TEST(PositionParserTest, BareNumbersAreTheChosenGrid)
{
    const auto british = PositionParser(CoordinateFormat{ Kind::OSGBNumeric, 5, 0 }).parse("530000 180000");
    ASSERT_TRUE(british) << british.problem().text();
    EXPECT_NEAR(british->lat, 51.5039908, 1e-7);
    EXPECT_EQ(british->gridCode, 27700);
    EXPECT_EQ(british->easting, 530000);
    const auto utm = PositionParser(CoordinateFormat{ Kind::EPSG, 5, 32632 }).parse("500000 5000000");
    ASSERT_TRUE(utm) << utm.problem().text();
    EXPECT_NEAR(utm->lon, 9.0, 1e-7);
    EXPECT_EQ(utm->gridCode, 32632);
    EXPECT_FALSE(PositionParser(CoordinateFormat{ Kind::MGRS, 5, 0 }).parse("500000 5000000"));
}

} // namespace
} // namespace roamtrace::maputils
