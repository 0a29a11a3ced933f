#include "roamtrace/maputils/model/GridCrossingOffer.h"
#include "roamtrace/maputils/model/GridCalibration.h"
#include "roamtrace/maputils/model/PositionParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace roamtrace::maputils {
namespace {

using gpsutils::MapReferencePoint;

// A point at pixel (x, y) given as grid values in the grid of code.
MapReferencePoint crossing(int code, double e, double n, int x, int y)
{
    std::string error;
    const std::unique_ptr<GridCalibration> grid = GridCalibration::open(code, error);
    EXPECT_TRUE(grid) << error;
    double lat = 0, lon = 0;
    EXPECT_TRUE(grid && grid->toLatLon(e, n, lat, lon));
    MapReferencePoint p(lat, lon, x, y);
    p.gridCode = code;
    return p;
}

// Crossings 200 pixels apart on a sheet of UTM zone 32 north, 1 km between the lines.
TEST(GridCrossingOfferTest, NeighboursCountUpFromTheCrossingsPlaced)
{
    std::vector<MapReferencePoint> points = { crossing(32632, 413000, 5124000, 400, 400) };
    struct Step {
        int x, y; // the pick
        const char* offered;
    };
    const Step steps[] = {
        { 601, 398, "32 north 414000 5124000" }, // one known: a line to the east
        { 598, 602, "32 north 414000 5123000" }, // two known: their scale
        { 202, 600, "32 north 412000 5123000" }, // three: their fit, two lines on
        { 800, 201, "32 north 415000 5125000" },
    };
    for (const Step& s : steps) {
        const std::string offered = GridCrossingOffer::at(points, s.x, s.y);
        EXPECT_EQ(offered, s.offered) << s.x << "," << s.y;
        const auto read = PositionParser(gpsutils::CoordinateFormat()).parse(offered);
        ASSERT_TRUE(read) << read.problem().text();
        const ParsedPosition& parsed = *read;
        EXPECT_EQ(parsed.epsg(), 32632);
        MapReferencePoint p(parsed.lat, parsed.lon, s.x, s.y);
        p.gridCode = parsed.epsg();
        points.push_back(p);
    }
}

TEST(GridCrossingOfferTest, NothingIsOfferedOffTheGridsCrossings)
{
    EXPECT_EQ(GridCrossingOffer::at({}, 10, 10), "");
    // A point typed in degrees, one that is no crossing, or two grids: the map is not being
    // calibrated by its kilometre lines.
    MapReferencePoint degrees = crossing(32632, 413000, 5124000, 400, 400);
    degrees.gridCode = 0;
    const std::vector<std::vector<MapReferencePoint>> cases = {
        { degrees },
        { crossing(32632, 413000, 5124000, 400, 400), crossing(32632, 414000, 5124350, 600, 330) },
        { crossing(32632, 413000, 5124000, 400, 400), crossing(32633, 213000, 5124000, 600, 400) },
    };
    for (const auto& points : cases)
        EXPECT_EQ(GridCrossingOffer::at(points, 600, 600), "") << points.size();
}

// Every grid's offer reads back as the same grid and values.
TEST(GridCrossingOfferTest, ReferencesReadBackInTheirGrid)
{
    struct Row {
        int code;
        double e, n;
        const char* text;
    };
    const Row rows[] = {
        { 32632, 413000, 5124000, "32 north 413000 5124000" },
        { 32756, 334000, 6252000, "56 south 334000 6252000" },
        { 32661, 2000000, 1900000, "UPS N 2000000 1900000" },
        { 32761, 2100000, 2000000, "UPS S 2100000 2000000" },
        { 27700, 530000, 180000, "EPSG:27700 530000 180000" },
        { 2056, 2600000, 1200000, "EPSG:2056 2600000 1200000" },
    };
    for (const Row& r : rows) {
        const std::string text = GridCrossingOffer::referenceText(r.code, r.e, r.n);
        EXPECT_EQ(text, r.text);
        const auto read = PositionParser(gpsutils::CoordinateFormat()).parse(text);
        ASSERT_TRUE(read) << text << ": " << read.problem().text();
        const ParsedPosition& p = *read;
        std::string error;
        EXPECT_EQ(p.epsg(), r.code) << text;
        std::unique_ptr<GridCalibration> grid = GridCalibration::open(r.code, error);
        ASSERT_TRUE(grid) << error;
        double e = 0, n = 0;
        ASSERT_TRUE(grid->toGrid(p.lat, p.lon, e, n)) << text;
        // PROJ's datum shifts go back and forth within a few millimetres.
        EXPECT_NEAR(e, r.e, 0.005) << text;
        EXPECT_NEAR(n, r.n, 0.005) << text;
    }
}

} // namespace
} // namespace roamtrace::maputils
