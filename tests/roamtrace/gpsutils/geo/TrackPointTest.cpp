#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace roamtrace::gpsutils {
namespace {

const char kExampleLine[] = " 48.858000, 002.294500, 00035.0, 31U, 448251.59, 5411910.45, 140305, 123519.000, 012.3,"
                            " 271.0, 011.9, 270.5, 00001234.5, 00012.0, 00003.5, 00360\n";

TrackPoint examplePoint()
{
    TrackPoint p;
    p.lat = 48.858;
    p.lon = 2.2945;
    p.altSeaLevel = 35;
    p.computeLatLonToUTMRef();
    p.date = 140305;
    p.time = 123519.0;
    p.speed = 12.3;
    p.heading = 271.0;
    p.avgSpeed = 11.9;
    p.avgHeading = 270.5;
    p.lengthHere = 1234.5;
    p.upwardsHere = 12.0;
    p.downwardsHere = 3.5;
    p.durationHere = 360.9; // written truncated to whole seconds
    return p;
}

std::string trackLine(TrackPoint& p)
{
    char buf[GeoPoint::LINE_BUFFER_SIZE];
    const int n = p.formatInBuffer(buf);
    return std::string(buf, static_cast<std::size_t>(n));
}

TEST(TrackPointTest, TrackLineWorkedExample)
{
    TrackPoint p = examplePoint();
    const std::string line = trackLine(p);
    EXPECT_EQ(line, kExampleLine);
    EXPECT_EQ(line.size(), static_cast<std::size_t>(TrackPoint::TRACK_LINE_LENGTH));
}

TEST(TrackPointTest, TrackLineSaturatesAndMarksUnsetValues)
{
    TrackPoint p = examplePoint();
    p.speed = 1000.0;
    p.heading = -1.0;
    p.durationHere = 100000.0;
    const std::string line = trackLine(p);
    ASSERT_EQ(line.size(), 145u);
    EXPECT_EQ(line.substr(80, 12), " 999.0,-001.");
    EXPECT_EQ(line.substr(138), " 99999\n");

    // A new point with a position: unset speed and heading, zero statistics, the clock's time.
    TrackPoint fresh;
    fresh.lat = -10;
    fresh.lon = 20;
    fresh.computeLatLonToUTMRef();
    const std::string freshLine = trackLine(fresh);
    ASSERT_EQ(freshLine.size(), 145u);
    EXPECT_EQ(freshLine.substr(80), "-001.0,-001.0, 000.0, 000.0, 00000000.0, 00000.0, 00000.0, 00000\n");
    EXPECT_EQ(freshLine.substr(60, 7), std::string(" ") + std::to_string(fresh.date + 1000000).substr(1));
}

TEST(TrackPointTest, ReadsTheTrackLineBack)
{
    TrackPoint p;
    ASSERT_TRUE(p.readFromLogLine(std::string_view(kExampleLine, sizeof kExampleLine - 2)));
    EXPECT_NEAR(p.lat, 48.858, 1e-9);
    EXPECT_NEAR(p.lon, 2.2945, 1e-9);
    EXPECT_EQ(p.altSeaLevel, 35.0);
    EXPECT_EQ(p.date, 140305);
    EXPECT_EQ(p.time, 123519.0);
    EXPECT_NEAR(p.speed, 12.3, 1e-9);
    EXPECT_NEAR(p.heading, 271.0, 1e-9);
    EXPECT_NEAR(p.avgSpeed, 11.9, 1e-9);
    EXPECT_NEAR(p.avgHeading, 270.5, 1e-9);
    EXPECT_NEAR(p.lengthHere, 1234.5, 1e-9);
    EXPECT_NEAR(p.upwardsHere, 12.0, 1e-9);
    EXPECT_NEAR(p.downwardsHere, 3.5, 1e-9);
    EXPECT_EQ(p.durationHere, 360.0);
    EXPECT_EQ(p.uTMLonZone, 31);
    EXPECT_EQ(p.uTMLatZone, 'U');
    EXPECT_TRUE(p.hasCartesian());
    TrackPoint expected;
    expected.date = 140305;
    expected.time = 123519.0;
    expected.computeTime();
    EXPECT_EQ(p.measureTime, expected.measureTime);
    EXPECT_EQ(trackLine(p), kExampleLine); // a line read and written again is unchanged
}

TEST(TrackPointTest, ReadingOddLines)
{
    // A 17th field is ignored.
    TrackPoint p;
    std::string line(kExampleLine, sizeof kExampleLine - 2);
    ASSERT_TRUE(p.readFromLogLine(line + ", 99999"));
    EXPECT_EQ(p.durationHere, 360.0);

    // A position out of range refuses the line and changes nothing.
    TrackPoint q;
    q.lat = 5;
    q.speed = 4;
    EXPECT_FALSE(q.readFromLogLine(" 91.000000" + line.substr(10)));
    EXPECT_EQ(q.lat, 5.0);
    EXPECT_EQ(q.speed, 4.0);

    // Time 0 is a fix at midnight, not a fault.
    TrackPoint midnight;
    ASSERT_TRUE(midnight.readFromLogLine(line.substr(0, 68) + " 000000.000" + line.substr(79)));
    EXPECT_EQ(midnight.time, 0.0);

    // Missing trailing fields read as 0.
    TrackPoint shortLine;
    ASSERT_TRUE(shortLine.readFromLogLine(line.substr(0, 86)));
    EXPECT_NEAR(shortLine.speed, 12.3, 1e-9);
    EXPECT_EQ(shortLine.heading, 0.0);
    EXPECT_EQ(shortLine.durationHere, 0.0);
}

TEST(TrackPointTest, CopyFromKeepsStatisticsOfAMeasuredSource)
{
    TrackPoint target = examplePoint();
    MeasuredPoint fix;
    fix.lat = 1;
    fix.lon = 2;
    fix.speed = 7;
    target.copyFrom(fix);
    EXPECT_EQ(target.lat, 1.0);
    EXPECT_EQ(target.speed, 7.0);
    EXPECT_EQ(target.lengthHere, 1234.5);
    EXPECT_EQ(target.durationHere, 360.9);

    TrackPoint other;
    other.copyFrom(target);
    EXPECT_EQ(other.lengthHere, 1234.5);
    EXPECT_EQ(other.downwardsHere, 3.5);

    auto copy = target.getCopy();
    ASSERT_NE(copy->asTrackPoint(), nullptr);
    EXPECT_EQ(copy->asTrackPoint()->upwardsHere, 12.0);
}

} // namespace
} // namespace roamtrace::gpsutils
