#include "roamtrace/maputils/model/PositionFormatter.h"
#include "roamtrace/maputils/model/ProjectedGrid.h"

#include <GeographicLib/UTMUPS.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::maputils {
namespace {

using Kind = CoordinateFormat::Kind;

std::vector<std::vector<std::string>> table(const char* name)
{
    std::ifstream in(std::string(ROAMTRACE_SOURCE_DIR) + "/tests/fixtures/grids/" + name);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string f; fields >> f;)
            row.push_back(f);
        rows.push_back(row);
    }
    return rows;
}

// GeoConvert's UTM/UPS (tests/fixtures/grids/utm.txt): the zone and hemisphere exactly, easting
// and northing within 1 mm, and the written reference is the one truncated to the metre.
TEST(PositionFormatterTest, UtmAgreesWithGeoConvert)
{
    const auto rows = table("utm.txt");
    ASSERT_GE(rows.size(), 1800u);
    const PositionFormatter utm(CoordinateFormat{ Kind::UTM, 5, 0 });
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 5u);
        const double lat = std::stod(r[0]), lon = std::stod(r[1]);
        SCOPED_TRACE(r[0] + " " + r[1]);
        int zone = 0;
        bool northp = true;
        double x = 0, y = 0;
        GeographicLib::UTMUPS::Forward(lat, lon, zone, northp, x, y);
        EXPECT_EQ(GeographicLib::UTMUPS::EncodeZone(zone, northp), r[2]);
        EXPECT_NEAR(x, std::stod(r[3]), 0.001);
        EXPECT_NEAR(y, std::stod(r[4]), 0.001);
        const auto lines = utm.write(lat, lon);
        ASSERT_TRUE(lines) << lines.problem().text();
        char e[16], n[16];
        std::snprintf(e, sizeof e, "%07lld", static_cast<long long>(std::floor(std::stod(r[3]))));
        std::snprintf(n, sizeof n, "%07lld", static_cast<long long>(std::floor(std::stod(r[4]))));
        // Within 1 mm of a metre line GeoConvert's rounding to 0.1 mm may fall either side.
        const double fx = std::stod(r[3]) - std::floor(std::stod(r[3]));
        const double fy = std::stod(r[4]) - std::floor(std::stod(r[4]));
        if (fx > 0.001 && fx < 0.999 && fy > 0.001 && fy < 0.999) {
            EXPECT_TRUE(lines->first.ends_with(std::string(" ") + e) && lines->second == n)
                << lines->first << " " << lines->second;
        }
        // The zone of the line: UTM zone number and band, or the polar letter alone.
        EXPECT_EQ(lines->first.substr(0, lines->first.find(' ')).size(), zone == 0 ? 1u : (zone < 10 ? 2u : 3u));
    }
}

// GeoConvert's MGRS at every precision, 10 km to 1 m, letter for letter.
TEST(PositionFormatterTest, MgrsAgreesWithGeoConvertAtEveryPrecision)
{
    const auto rows = table("mgrs.txt");
    ASSERT_GE(rows.size(), 1800u);
    std::vector<PositionFormatter> byDigits;
    for (int d = 1; d <= 5; ++d)
        byDigits.emplace_back(CoordinateFormat{ Kind::MGRS, d, 0 });
    int compared = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 7u);
        const double lat = std::stod(r[0]), lon = std::stod(r[1]);
        for (int d = 1; d <= 5; ++d) {
            const auto lines = byDigits[static_cast<std::size_t>(d - 1)].write(lat, lon);
            ASSERT_TRUE(lines) << lines.problem().text();
            std::string written = lines->first + lines->second;
            written.erase(std::remove(written.begin(), written.end(), ' '), written.end());
            // GeoConvert drops the leading 0 of zones 1 to 9; so does GeographicLib's MGRS.
            EXPECT_EQ(written, r[static_cast<std::size_t>(1 + d)]) << r[0] << " " << r[1] << " digits " << d;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<int>(rows.size()) * 5);
}

// PROJ's cs2cs for the British grid and Swiss LV95, within 1 mm, and back within 3e-8 degree
// (2 mm: the datum shift's inverse is iterated); the British letters are the same metres.
TEST(PositionFormatterTest, NationalGridsAgreeWithCs2cs)
{
    struct Grid {
        const char* file;
        int code;
    };
    for (const Grid& g : { Grid{ "osgb.txt", 27700 }, Grid{ "lv95.txt", 2056 } }) {
        SCOPED_TRACE(g.file);
        const auto opened = ProjectedGrid::open(g.code);
        ASSERT_TRUE(opened) << opened.problem().text();
        const ProjectedGrid* grid = opened->get();
        const auto rows = table(g.file);
        ASSERT_EQ(rows.size(), 1000u);
        for (const auto& r : rows) {
            ASSERT_EQ(r.size(), 4u);
            const double lat = std::stod(r[0]), lon = std::stod(r[1]);
            double e = 0, n = 0, backLat = 0, backLon = 0;
            ASSERT_TRUE(grid->fromLatLon(lat, lon, e, n));
            EXPECT_NEAR(e, std::stod(r[2]), 0.001) << r[0] << " " << r[1];
            EXPECT_NEAR(n, std::stod(r[3]), 0.001) << r[0] << " " << r[1];
            ASSERT_TRUE(grid->toLatLon(e, n, backLat, backLon));
            EXPECT_NEAR(backLat, lat, 3e-8);
            EXPECT_NEAR(backLon, lon, 3e-8);
        }
    }
    const PositionFormatter letters(CoordinateFormat{ Kind::OSGB, 5, 0 });
    const PositionFormatter metres(CoordinateFormat{ Kind::OSGBNumeric, 5, 0 });
    // Trafalgar Square: TQ 30 80 in the 1 km squares of any map of London.
    EXPECT_EQ(letters.oneLine(51.50809, -0.12807), "TQ 30008 80456");
    EXPECT_EQ(PositionFormatter(CoordinateFormat{ Kind::OSGB, 2, 0 }).oneLine(51.50809, -0.12807), "TQ 30 80");
    EXPECT_EQ(metres.oneLine(51.50809, -0.12807), "530008 180456");
}

// Every format writes the same place in its own words; a place a grid does not cover, or a
// code that is no projected grid, is said so.
TEST(PositionFormatterTest, EachFormatAndWhatItCannotWrite)
{
    struct Row {
        CoordinateFormat format;
        double lat, lon;
        const char* want; // oneLine
    };
    const Row rows[] = {
        { { Kind::DMS, 5, 0 }, 48.858, 2.2945,
            "48\xC2\xB0"
            "51'28.79\"N 002\xC2\xB0"
            "17'40.20\"E" },
        { { Kind::Degrees, 5, 0 }, 48.858, -2.2945, "48.858000\xC2\xB0N 2.294500\xC2\xB0W" },
        { { Kind::DegreesMinutes, 5, 0 }, -48.858, 2.2945,
            "48\xC2\xB0"
            "51.4800'S 2\xC2\xB0"
            "17.6700'E" },
        { { Kind::DegreesMinutes, 5, 0 }, 10.9999999999, 0.0,
            "11\xC2\xB0"
            "00.0000'N 0\xC2\xB0"
            "00.0000'E" },
        { { Kind::UTM, 5, 0 }, 48.858, 2.2945, "31U 0448251 5411910" },
        { { Kind::UTM, 5, 0 }, 89.0, 0.0, "Z 2000000 1888973" },
        { { Kind::MGRS, 5, 0 }, 48.858, 2.2945, "31UDQ 48251 11910" },
        { { Kind::MGRS, 1, 0 }, 48.858, 2.2945, "31UDQ 4 1" },
        { { Kind::LV95, 5, 0 }, 46.9480, 7.4474, "2600667 1199657" },
        { { Kind::OSGB, 5, 0 }, 48.858, 2.2945, "outside OSGB36 / British National Grid" },
        { { Kind::EPSG, 5, 4326 }, 48.858, 2.2945, "EPSG:4326 (WGS 84) is not a projected grid" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format.name());
        EXPECT_EQ(PositionFormatter(row.format).oneLine(row.lat, row.lon), row.want);
    }
}

} // namespace
} // namespace roamtrace::maputils
