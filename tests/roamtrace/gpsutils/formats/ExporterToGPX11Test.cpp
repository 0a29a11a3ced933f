#include "roamtrace/gpsutils/formats/ExporterToGPX11.h"

#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "tests/roamtrace/gpsutils/formats/ExportFileTest.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace roamtrace::gpsutils {
namespace {

const std::string kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="RoamTrace 2.0.3"
 xmlns="http://www.topografix.com/GPX/1/1"
 xmlns:gpxtpx="http://www.garmin.com/xmlschemas/TrackPointExtension/v2"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
 xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd http://www.garmin.com/xmlschemas/TrackPointExtension/v2 http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd">
<metadata>
<name>RoamTrace tracks</name>
<link href="http://roamtrace.example.org">
<text>RoamTrace 2.0.3</text>
</link>
</metadata>
)";

TrackPoint fix(double lat, double lon, double alt, double speedKmh, double heading)
{
    TrackPoint p;
    p.lat = lat;
    p.lon = lon;
    p.altSeaLevel = alt;
    p.date = 30308; // 3 March 2008
    p.time = 70509;
    p.computeTime();
    p.speed = speedKmh;
    p.heading = heading;
    return p;
}

using ExporterToGPX11Test = ExportFileTest;

TEST_F(ExporterToGPX11Test, SmallTrackByteForByteWithUnknownValuesLeftOut)
{
    TrackPoint full = fix(48.858, 2.2945, 35, 12.6, 271.25);
    TrackPoint noSpeed = fix(-33.8568, 151.2153, -1, -1, 90);
    TrackPoint nothing = fix(0.5, -0.25, -5.04, -1, -1);
    TrackPoint undated = fix(1, 2, 3, 3.6, -1);
    undated.date = 0;
    GeoPoint plain(10, 20, 30);

    const auto out = myDir / "out.gpx";
    ExporterToGPX11 writer;
    ASSERT_TRUE(writer.open(out));
    writer.beginTrack();
    writer.addPoint(full);
    writer.addPoint(noSpeed);
    writer.addPoint(nothing);
    writer.beginTrack();
    writer.addPoint(undated);
    writer.addPoint(plain);
    const Result<void> w = writer.close();
    ASSERT_TRUE(w) << (w ? std::string() : w.problem().text());

    EXPECT_EQ(readFile(out), kHead + R"(<trk>
<trkseg>
<trkpt lat="048.858000" lon="002.294500">
<ele>0035.0</ele>
<time>2008-03-03T07:05:09Z</time>
<extensions>
<gpxtpx:TrackPointExtension>
<gpxtpx:speed>3.50</gpxtpx:speed>
<gpxtpx:course>271.3</gpxtpx:course>
</gpxtpx:TrackPointExtension>
</extensions>
</trkpt>
<trkpt lat="-033.856800" lon="151.215300">
<time>2008-03-03T07:05:09Z</time>
<extensions>
<gpxtpx:TrackPointExtension>
<gpxtpx:course>90.0</gpxtpx:course>
</gpxtpx:TrackPointExtension>
</extensions>
</trkpt>
<trkpt lat="000.500000" lon="-000.250000">
<ele>-0005.0</ele>
<time>2008-03-03T07:05:09Z</time>
</trkpt>
</trkseg>
</trk>
<trk>
<trkseg>
<trkpt lat="001.000000" lon="002.000000">
<ele>0003.0</ele>
<extensions>
<gpxtpx:TrackPointExtension>
<gpxtpx:speed>1.00</gpxtpx:speed>
</gpxtpx:TrackPointExtension>
</extensions>
</trkpt>
<trkpt lat="010.000000" lon="020.000000">
<ele>0030.0</ele>
</trkpt>
</trkseg>
</trk>
</gpx>
)");
}

TEST_F(ExporterToGPX11Test, NoTracksIsAValidEmptyDocument)
{
    const std::vector<TrackRecord> none;
    ExporterToGPX11 writer(none);
    const auto out = myDir / "empty.gpx";
    const Result<void> w = writer.exportToFile(out.string(), 0);
    ASSERT_TRUE(w) << (w ? std::string() : w.problem().text());
    EXPECT_EQ(readFile(out), kHead + "</gpx>\n");
}

TEST_F(ExporterToGPX11Test, SpeedAndCourseTexts)
{
    // The extension's schema takes courses from 0 up to, not including, 360.
    const struct {
        double value;
        std::string speed; // of value km/h, in m/s
        std::string course; // of value degrees
    } rows[] = { { 0, "0.00", "0.0" }, { 3.6, "1.00", "3.6" }, { 359.94, "99.98", "359.9" }, { 359.96, "99.99", "0.0" },
        { 360, "100.00", "0.0" }, { 725.5, "201.53", "5.5" } };
    for (const auto& r : rows) {
        std::array<char, 32> b{};
        EXPECT_EQ(std::string(b.data(), static_cast<std::size_t>(ExporterToGPX11::formatSpeed(b, r.value))), r.speed)
            << r.value;
        EXPECT_EQ(std::string(b.data(), static_cast<std::size_t>(ExporterToGPX11::formatCourse(b, r.value))), r.course)
            << r.value;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
