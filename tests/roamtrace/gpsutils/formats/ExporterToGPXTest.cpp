#include "roamtrace/gpsutils/formats/ExporterToGPX.h"

#include "tests/roamtrace/gpsutils/formats/ExportFileTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

const std::string kHead =
    R"(<?xml version="1.0" standalone="yes"?>
<?xml-stylesheet type="text/xsl" href="details.xsl"?>
<gpx
version="1.0"
creator="RoamTrace - http://roamtrace.example.org"
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
xmlns="http://www.topografix.com/GPX/1/0"
xmlns:topografix="http://www.topografix.com/GPX/Private/TopoGrafix/0/1"
xsi:schemaLocation="http://www.topografix.com/GPX/1/0 http://www.topografix.com/GPX/1/0/gpx.xsd http://www.topografix.com/GPX/Private/TopoGrafix/0/1 http://www.topografix.com/GPX/Private/TopoGrafix/0/1/topografix.xsd">
<name>RoamTrace tracks</name>
)";

std::string text(int (*format)(std::span<char>, double), double value)
{
    std::array<char, 32> b{};
    return std::string(b.data(), static_cast<std::size_t>(format(b, value)));
}

class ExporterToGPXTest : public ExportFileTest {
protected:
    std::string exported(ExporterToGPX& writer)
    {
        const auto path = myDir / "out.gpx";
        const Result<void> w = writer.exportToFile(path.string(), 0);
        EXPECT_TRUE(w) << (w ? std::string() : w.problem().text());
        return readFile(path);
    }
};

TEST_F(ExporterToGPXTest, WorkedExampleByteForByte)
{
    // Every point is written: the track's start is as much a part of it as its end.
    const TrackRecord tr = makeTrack({ { 48.858, 2.2945, 35, 30308, 70509 }, { 48.858, 2.2945, 35, 30308, 70510 },
        { 48.858, 2.2945, 35, 30308, 70511 } });
    ExporterToGPX writer(tr);
    EXPECT_EQ(exported(writer), kHead + R"(<trk>
<name>Track number  0000</name>
<Number> 0000</Number>
<trkseg>
<trkpt lat=" 048.858000" lon=" 002.294500">
<ele> 0035.0</ele>
<time>2008-03-03T07:05:09Z</time>
<name>point 0000</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat=" 048.858000" lon=" 002.294500">
<ele> 0035.0</ele>
<time>2008-03-03T07:05:10Z</time>
<name>point 0001</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat=" 048.858000" lon=" 002.294500">
<ele> 0035.0</ele>
<time>2008-03-03T07:05:11Z</time>
<name>point 0002</name>
<sym>Waypoint</sym>
</trkpt>
</trkseg>
</trk>
</gpx>)");
}

TEST_F(ExporterToGPXTest, NumberTexts)
{
    struct Case {
        int (*format)(std::span<char>, double);
        double value;
        const char* expected;
    };
    const Case cases[] = {
        { ExporterToGPX::formatLatOrLon, 48.858, " 048.858000" },
        { ExporterToGPX::formatLatOrLon, -2.2945, "-002.294500" },
        { ExporterToGPX::formatLatOrLon, -33.8568, "-033.856800" },
        { ExporterToGPX::formatLatOrLon, 151.2153, " 151.215300" },
        { ExporterToGPX::formatAltitude, 35, " 0035.0" },
        { ExporterToGPX::formatAltitude, -12.34, "-0012.3" },
        { ExporterToGPX::formatAltitude, -5.04, "-0005.0" },
        { ExporterToGPX::formatAltitude, 12345.6, " 9999.6" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.format, c.value), c.expected) << c.value;

    std::array<char, 32> b{};
    for (auto [index, expected] : { std::pair{ 0, " 0000" }, { 12, " 0012" }, { 10000, " 9999" } })
        EXPECT_EQ(std::string(b.data(), static_cast<std::size_t>(ExporterToGPX::formatIdxTrack(b, index))), expected);
}

TEST_F(ExporterToGPXTest, TimeTextZeroPadsEveryField)
{
    const TrackRecord tr = makeTrack({ { 0, 0, 0, 30308, 70509.75 }, { 0, 0, 0, 311299, 235959 } });
    std::array<char, 32> b{};
    ASSERT_EQ(ExporterToGPX::formatDate(b, *tr.trackPointAt(0)), 21);
    EXPECT_EQ(std::string(b.data(), 21), " 2008-03-03T07:05:09Z");
    ExporterToGPX::formatDate(b, *tr.trackPointAt(1));
    EXPECT_EQ(std::string(b.data() + 1, 20), "2099-12-31T23:59:59Z");
}

TEST_F(ExporterToGPXTest, TracksPointsAndKindsOfPoint)
{
    // Two tracks, the first of one point, the second with a southern, western point and a
    // plain point without time; each track's point names start again at "point 0000".
    std::vector<TrackRecord> tracks;
    tracks.push_back(makeTrack({ { 1, 1, 1 } }));
    tracks.push_back(makeTrack(
        { { -33.8568, 151.2153, 5 }, { -33.8568, -151.2153, -5.04, 30308, 70510 }, { 10, 20, 30, 0, 0, 0, 0, true } }));
    ExporterToGPX writer(tracks);
    EXPECT_EQ(exported(writer), kHead + R"(<trk>
<name>Track number  0000</name>
<Number> 0000</Number>
<trkseg>
<trkpt lat=" 001.000000" lon=" 001.000000">
<ele> 0001.0</ele>
<time>2008-03-03T07:05:09Z</time>
<name>point 0000</name>
<sym>Waypoint</sym>
</trkpt>
</trkseg>
</trk>
<trk>
<name>Track number  0001</name>
<Number> 0001</Number>
<trkseg>
<trkpt lat="-033.856800" lon=" 151.215300">
<ele> 0005.0</ele>
<time>2008-03-03T07:05:09Z</time>
<name>point 0000</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat="-033.856800" lon="-151.215300">
<ele>-0005.0</ele>
<time>2008-03-03T07:05:10Z</time>
<name>point 0001</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat=" 010.000000" lon=" 020.000000">
<ele> 0030.0</ele>
<name>point 0002</name>
<sym>Waypoint</sym>
</trkpt>
</trkseg>
</trk>
</gpx>)");
}

TEST_F(ExporterToGPXTest, AnAltitudeNotReceivedHasNoElevation)
{
    // -1 is an altitude the receiver did not send (an RMC-only receiver): no <ele>, while 0 m
    // and -1.5 m are altitudes like any other. Speed and heading not received (-1) change
    // nothing, as neither is written.
    const TrackRecord tr =
        makeTrack({ { 48.858, 2.2945, -1, 30308, 70509, -1 }, { 48.858, 2.2945, 0, 30308, 70510, -1 },
            { 48.858, 2.2945, -1.5, 30308, 70511, 4.3 }, { 10, 20, -1, 0, 0, 0, 0, true } });
    ExporterToGPX writer(tr);
    EXPECT_EQ(exported(writer), kHead + R"(<trk>
<name>Track number  0000</name>
<Number> 0000</Number>
<trkseg>
<trkpt lat=" 048.858000" lon=" 002.294500">
<time>2008-03-03T07:05:09Z</time>
<name>point 0000</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat=" 048.858000" lon=" 002.294500">
<ele> 0000.0</ele>
<time>2008-03-03T07:05:10Z</time>
<name>point 0001</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat=" 048.858000" lon=" 002.294500">
<ele>-0001.5</ele>
<time>2008-03-03T07:05:11Z</time>
<name>point 0002</name>
<sym>Waypoint</sym>
</trkpt>
<trkpt lat=" 010.000000" lon=" 020.000000">
<name>point 0003</name>
<sym>Waypoint</sym>
</trkpt>
</trkseg>
</trk>
</gpx>)");
}

TEST_F(ExporterToGPXTest, WithoutTracksWritesAnEmptyDocument)
{
    const std::vector<TrackRecord> none;
    ExporterToGPX writer(none);
    EXPECT_EQ(exported(writer), kHead + "</gpx>");
}

TEST_F(ExporterToGPXTest, FailureIsReportedNamingTheFileAndLeavesNothingBehind)
{
    const TrackRecord tr = makeTrack({ { 1, 1, 1 }, { 2, 2, 2 } });
    // A directory in place of the file fails only at the final rename, after every byte.
    std::filesystem::create_directory(myDir / "taken.gpx");
    const std::string cases[] = { (myDir / "missing-dir" / "out.gpx").string(), (myDir / "taken.gpx").string() };
    for (const std::string& path : cases) {
        ExporterToGPX writer(tr);
        const Result<void> w = writer.exportToFile(path, 0);
        ASSERT_FALSE(w) << path;
        EXPECT_NE(w.problem().text().find(path + ": "), std::string::npos) << w.problem().text();
    }
    EXPECT_TRUE(std::filesystem::is_directory(myDir / "taken.gpx"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(myDir), {}), 1);
}

TEST_F(ExporterToGPXTest, ReplacesAnEarlierFile)
{
    writeFile(myDir / "out.gpx", std::string(100000, 'x'));
    const std::vector<TrackRecord> none;
    ExporterToGPX writer(none);
    EXPECT_EQ(exported(writer), kHead + "</gpx>");
}

TEST_F(ExporterToGPXTest, ReportsProgressUpToTheWhole)
{
    TrackRecord tr;
    for (int i = 0; i < 40000; ++i) {
        TrackPoint& p = tr.addTrackPoint();
        p.lat = 1;
        p.lon = 1;
    }
    ExporterToGPX writer(tr);
    std::vector<double> seen;
    writer.setProgressListener([&](double f) { seen.push_back(f); });
    exported(writer);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
}

} // namespace
} // namespace roamtrace::gpsutils
