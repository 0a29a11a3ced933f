#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/RefEll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

namespace roamtrace::gpsutils {
namespace {

std::string pointLine(GeoPoint& p)
{
    char buf[GeoPoint::LINE_BUFFER_SIZE];
    const int n = p.formatInBuffer(buf);
    return std::string(buf, static_cast<std::size_t>(n));
}

TEST(GeoPointTest, EllipsoidConstants)
{
    EXPECT_NEAR(RefEll::WGS84.getEcc(), 0.006694380035512838, 1e-17);
    EXPECT_NEAR(RefEll::AIRY_1830.getEcc(), 0.006670540074149084, 1e-17);
    EXPECT_EQ(RefEll::WGS84.getMaj(), 6378137.0);
}

TEST(GeoPointTest, NewPointHasNoPosition)
{
    GeoPoint p;
    EXPECT_FALSE(p.hasLatLon());
    EXPECT_FALSE(p.hasCartesian());
    EXPECT_EQ(p.altSeaLevel, -1.0);
    EXPECT_EQ(p.uTMLatZone, ' ');
    EXPECT_EQ(p.uTMLonZone, -1);
    p.computeCartesian(); // no position: nothing to compute
    EXPECT_FALSE(p.hasCartesian());
}

TEST(GeoPointTest, UtmWorkedExamples)
{
    struct Case {
        double lat, lon;
        int zone;
        char band;
        double easting, northing;
    };
    const Case cases[] = {
        { 48.858, 2.2945, 31, 'U', 448251.59, 5411910.45 },
        { -33.8568, 151.2153, 56, 'H', 334900.57, 6252288.75 },
    };
    for (const Case& c : cases) {
        GeoPoint p(c.lat, c.lon);
        p.computeLatLonToUTMRef();
        EXPECT_EQ(p.uTMLonZone, c.zone);
        EXPECT_EQ(p.uTMLatZone, c.band);
        EXPECT_NEAR(p.uTMEasting, c.easting, 0.005);
        EXPECT_NEAR(p.uTMNorthing, c.northing, 0.005);
        p.lat = p.lon = 0;
        p.computeUTMtoLatLng();
        EXPECT_NEAR(p.lat, c.lat, 1e-8);
        EXPECT_NEAR(p.lon, c.lon, 1e-8);
    }
}

// Reference values from GeographicLib (tests/fixtures/geographiclib, command inside).
TEST(GeoPointTest, UtmAgreesWithGeographicLibWithin2mm)
{
    std::ifstream in(std::string(ROAMTRACE_SOURCE_DIR) + "/tests/fixtures/geographiclib/utm_reference.txt");
    ASSERT_TRUE(in.is_open());
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double lat = 0, lon = 0, easting = 0, northing = 0;
        std::string zoneHemisphere;
        ASSERT_TRUE(fields >> lat >> lon >> zoneHemisphere >> easting >> northing) << line;
        GeoPoint p(lat, lon);
        p.computeLatLonToUTMRef();
        EXPECT_EQ(p.uTMLonZone, std::stoi(zoneHemisphere)) << line;
        EXPECT_EQ(p.uTMLatZone >= 'N', zoneHemisphere.back() == 'n') << line;
        EXPECT_NEAR(p.uTMEasting, easting, 0.002) << line;
        EXPECT_NEAR(p.uTMNorthing, northing, 0.002) << line;
        GeoPoint back;
        back.uTMEasting = p.uTMEasting;
        back.uTMNorthing = p.uTMNorthing;
        back.uTMLonZone = p.uTMLonZone;
        back.uTMLatZone = p.uTMLatZone;
        back.computeUTMtoLatLng();
        EXPECT_NEAR(back.lat, lat, 1e-8) << line;
        EXPECT_NEAR(back.lon, lon, 1e-8) << line;
        ++rows;
    }
    EXPECT_GE(rows, 30);
}

TEST(GeoPointTest, UtmZonesAndBands)
{
    struct ZoneCase {
        double lat, lon;
        int zone;
    };
    const ZoneCase zones[] = {
        { 60, 5, 32 },
        { 60, 2, 31 },
        { 78, 10, 33 },
        { 78, 8.9, 31 },
        { 78, 21, 35 },
        { 78, 41.9, 37 },
        { 10, -180, 1 },
        { 10, 180, 60 },
        { 83.99, 20.99, 33 },
    };
    for (const ZoneCase& c : zones) {
        GeoPoint p(c.lat, c.lon);
        p.computeLatLonToUTMRef();
        EXPECT_EQ(p.uTMLonZone, c.zone) << c.lat << " " << c.lon;
        // The same rule as the map importer's, which asks for the zone alone.
        EXPECT_EQ(GeoPoint::utmZoneOf(c.lat, c.lon), c.zone) << c.lat << " " << c.lon;
    }
    struct BandCase {
        double lat;
        char band;
    };
    const BandCase bands[] = {
        { 84, 'X' },
        { 84.0001, 'Z' },
        { 72, 'X' },
        { 71.99, 'W' },
        { 0, 'N' },
        { -0.0001, 'M' },
        { -80, 'C' },
        { -80.0001, 'Z' },
        { -8, 'M' },
        { -8.0001, 'L' },
        { 55.9, 'U' },
        { std::nan(""), 'Z' },
    };
    for (const BandCase& c : bands) {
        EXPECT_EQ(GeoPoint::getUTMLatitudeZoneLetter(c.lat), c.band) << c.lat;
    }
}

TEST(GeoPointTest, SouthernFalseNorthingComesOffOnlyForSouthernBands)
{
    GeoPoint p(-10.0, 3.0);
    p.computeLatLonToUTMRef();
    EXPECT_GT(p.uTMNorthing, 8000000.0);
    p.uTMLatZone = 'N'; // a northern band: the northing is taken as it stands
    p.computeUTMtoLatLng();
    EXPECT_GT(p.lat, 60.0);
}

TEST(GeoPointTest, ChordDistancesAndHeadings)
{
    GeoPoint origin(0, 0);
    EXPECT_EQ(origin.distance(origin), 0.0);
    EXPECT_EQ(origin.headingTo(origin), 0.0);

    GeoPoint oneMinute(1.0 / 60.0, 0);
    EXPECT_NEAR(origin.distance(oneMinute), 1852.0, 0.01);
    GeoPoint oneDegree(1, 0);
    EXPECT_NEAR(origin.distance(oneDegree), 111118.59, 0.01);

    struct Case {
        double lat, lon, heading;
    };
    const Case cases[] = { { 0, 1, 90 }, { 0, -1, 270 }, { 1, 0, 0.5 }, { -1, 0, 179.5 } };
    for (const Case& c : cases) {
        GeoPoint to(c.lat, c.lon);
        EXPECT_NEAR(origin.headingTo(to), c.heading, 1e-9) << c.lat << " " << c.lon;
    }
    // Metres apart the heading is the compass heading.
    GeoPoint a(45, 7);
    GeoPoint north(45.0001, 7);
    const double h = a.headingTo(north);
    EXPECT_LT(std::min(h, 360.0 - h), 0.01);
}

TEST(GeoPointTest, CartesianRoundTripInEveryQuadrant)
{
    const double cases[][2] = { { 10, 20 }, { -10, 100 }, { 45, -170 }, { -60, -30 }, { 89, 179 } };
    for (const auto& c : cases) {
        GeoPoint p(c[0], c[1], 35);
        p.computeCartesian();
        GeoPoint q;
        q.myX = p.myX;
        q.myY = p.myY;
        q.myZ = p.myZ;
        EXPECT_NEAR(q.getLat(), c[0], 1e-9);
        EXPECT_NEAR(q.getLon(), c[1], 1e-9);
        EXPECT_EQ(q.altSeaLevel, 0.0);
    }
}

TEST(GeoPointTest, MoveByAndCoordinatesInUseTheLocalPlane)
{
    GeoPoint origin(45, 7, 100);
    origin.computeCartesian();
    GeoDirection north, east;
    GeoDirection::vectorsNorthEast(origin, north, east);
    EXPECT_NEAR(north.length(), 1.0, 1e-12);
    EXPECT_NEAR(east.length(), 1.0, 1e-12);
    EXPECT_EQ(east.z, 0.0);

    GeoPoint moved;
    origin.moveBy(true, east, 300.0, north, 400.0, moved);
    EXPECT_NEAR(std::sqrt(moved.myX * moved.myX + moved.myY * moved.myY + moved.myZ * moved.myZ), GeoPoint::ER, 1e-6);
    EXPECT_EQ(moved.altSeaLevel, 0.0);
    EXPECT_NEAR(origin.distance(moved), 500.0, 0.05);
    EXPECT_NEAR(origin.headingTo(moved), std::atan2(300.0, 400.0) * 180 / std::numbers::pi, 0.01);

    double offsets[2] = {};
    moved.coordinatesIn(origin, north, east, offsets);
    EXPECT_NEAR(offsets[0], 300.0, 0.05);
    EXPECT_NEAR(offsets[1], 400.0, 0.05);

    GeoDirection chord;
    origin.directionTo(moved, chord);
    EXPECT_NEAR(chord.length(), 500.0, 0.05);
}

// The operations that change a point's position keep its cached forms right: a form of the
// old position is dropped, never kept beside the new one.
TEST(GeoPointTest, MovingAPointLeavesNoFormOfItsOldPosition)
{
    GeoPoint paris(48.8583, 2.2945, 35.0);
    paris.computeUTMAndCartesian();
    GeoPoint fresh(45.0, 7.0);
    fresh.computeUTMAndCartesian();

    // A new geographic form: the Cartesian and UTM forms are derived again, and agree with a
    // point made there.
    GeoPoint p;
    p.copyFrom(paris);
    p.setPosition(45.0, 7.0);
    EXPECT_FALSE(p.hasCartesian());
    EXPECT_FALSE(p.hasUTM());
    EXPECT_EQ(p.altSeaLevel, 35.0);
    p.computeUTMAndCartesian();
    EXPECT_EQ(p.myX, fresh.myX);
    EXPECT_EQ(p.myZ, fresh.myZ);
    EXPECT_EQ(p.uTMLonZone, 32);
    EXPECT_EQ(p.uTMEasting, fresh.uTMEasting);

    // A destination that held Paris' UTM form (zone 31) does not keep it after a move to Turin.
    GeoDirection north, east;
    fresh.computeCartesian();
    GeoDirection::vectorsNorthEast(fresh, north, east);
    GeoPoint moved;
    moved.copyFrom(paris);
    ASSERT_TRUE(moved.hasUTM());
    fresh.moveBy(true, east, 300.0, north, 400.0, moved);
    EXPECT_FALSE(moved.hasUTM());
    EXPECT_TRUE(moved.hasCartesian());
    moved.computeLatLonToUTMRef();
    GeoPoint there(moved.lat, moved.lon);
    there.computeLatLonToUTMRef();
    EXPECT_EQ(moved.uTMLonZone, 32);
    EXPECT_EQ(moved.uTMEasting, there.uTMEasting);
    EXPECT_EQ(moved.uTMNorthing, there.uTMNorthing);
}

TEST(GeoPointTest, PointLineWorkedExample)
{
    GeoPoint p(48.858, 2.2945, 35);
    const std::string line = pointLine(p);
    EXPECT_EQ(line, " 48.858000, 002.294500, 00035.0, 31U, 448251.59, 5411910.45\n");
    EXPECT_EQ(line.size(), 60u);

    GeoPoint south(-33.8568, -70.5, -12.5);
    EXPECT_EQ(pointLine(south).size(), 60u);
    EXPECT_EQ(pointLine(south).substr(0, 29), "-33.856800,-070.500000,-00012");
}

TEST(GeoPointTest, PointLineReadsBackAndRefusesPositionsOutOfRange)
{
    GeoPoint p;
    ASSERT_TRUE(p.readFromLogLine(" 48.858000, 002.294500, 00035.0, 31U, 1.00, 2.00"));
    EXPECT_NEAR(p.lat, 48.858, 1e-9);
    EXPECT_NEAR(p.lon, 2.2945, 1e-9);
    EXPECT_EQ(p.altSeaLevel, 35.0);
    EXPECT_NEAR(p.uTMEasting, 448251.59, 0.005); // recomputed, not read
    EXPECT_TRUE(p.hasCartesian());

    struct Case {
        const char* line;
        bool accepted;
    };
    const Case cases[] = {
        { " 90.000000,-180.000000, 00000.0, 01Z, 0, 0", true },
        { " 90.000001, 000.000000, 00000.0, 31N, 0, 0", false },
        { " 00.000000,-180.500000, 00000.0, 31N, 0, 0", false },
        { "-90.000001, 000.000000, 00000.0, 31N, 0, 0", false },
    };
    for (const Case& c : cases) {
        GeoPoint q(1, 1, 7);
        EXPECT_EQ(q.readFromLogLine(c.line), c.accepted) << c.line;
        if (!c.accepted) {
            EXPECT_EQ(q.altSeaLevel, 7.0); // nothing changes
            EXPECT_EQ(q.lat, 1.0);
        }
    }
}

TEST(GeoPointTest, CopiesAndTextForms)
{
    GeoPoint p(48.858, 2.2945, 35);
    p.computeLatLonToUTMRef();
    auto copy = p.getCopy();
    EXPECT_EQ(copy->lat, p.lat);
    EXPECT_EQ(copy->uTMEasting, p.uTMEasting);
    EXPECT_FALSE(copy->hasCartesian()); // markers copied as they are
    EXPECT_EQ(p.toString(), "(48.858,2.2945)");
    EXPECT_EQ(p.toLatLonString(), "(48.858, 2.2945)");
    EXPECT_EQ(p.toUTMString().substr(0, 11), "31U 448251.");
    EXPECT_EQ(p.formatAlt(UnitSystem::metric()), " 0035.0 m");
    EXPECT_EQ(p.ddmmssLat(),
        "48\xC2\xB0"
        "51'28.79\"N");
    EXPECT_EQ(GeoDirection(1, 2, 3).toString(), "(1.0,2.0,3.0)");
}

} // namespace
} // namespace roamtrace::gpsutils
