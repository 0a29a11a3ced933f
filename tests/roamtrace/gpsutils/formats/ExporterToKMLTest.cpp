#include "roamtrace/gpsutils/formats/ExporterToKML.h"
#include "roamtrace/gpsutils/io/Converters.h"

#include "tests/roamtrace/gpsutils/formats/ExportFileTest.h"

#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

// Every match of the regex's first group, in order.
std::vector<std::string> all(const std::string& doc, const char* pattern)
{
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

std::vector<std::string> legendValues(const std::string& doc)
{
    return all(doc, "<b>([^<]*)</b>");
}
std::vector<std::string> coordinates(const std::string& doc)
{
    return all(doc, "<coordinates>([^<]*)</coordinates>");
}
std::vector<std::string> segmentNames(const std::string& doc)
{
    return all(doc, "\">(path[^<]*)</span>");
}
std::vector<std::string> lineColors(const std::string& doc)
{
    return all(doc, "<color>([^<]*)</color>");
}
std::vector<std::string> folderNames(const std::string& doc)
{
    return all(doc, "<Folder>\n<name>([^<]*)</name>");
}

class ExporterToKMLTest : public ExportFileTest {
protected:
    std::string exported(ExporterToKML& writer, int kind)
    {
        const auto path = myDir / "out.kml";
        const Result<void> w = writer.exportToFile(path.string(), kind);
        EXPECT_TRUE(w) << (w ? std::string() : w.problem().text());
        return readFile(path);
    }
};

TEST_F(ExporterToKMLTest, WorkedExampleByteForByte)
{
    const TrackRecord tr = makeTrack({ { 48.858, 2.2945, 35 }, { 48.8581, 2.2946, 36 } });
    ExporterToKML writer(tr);
    EXPECT_EQ(exported(writer, ExporterToKML::DF_ALTITUDE),
        R"(<?xml version="1.0" standalone="yes"?>
<kml creator="RoamTrace http://roamtrace.example.org/" xmlns="http://earth.google.com/kml/2.0">
<Document>
<name>RoamTrace tracks</name>
<Folder>
<name>Legend : Altitude (m)</name>
<Placemark>
<name><![CDATA[<span style="color:#0000A0"><b> 0035.0</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#0000E0"><b> 0035.1</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#0020FF"><b> 0035.1</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#0060FF"><b> 0035.2</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#00A0FF"><b> 0035.3</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#00E0FF"><b> 0035.3</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#20FFE0"><b> 0035.4</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#60FFA0"><b> 0035.5</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#A0FF60"><b> 0035.5</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#E0FF20"><b> 0035.6</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#FFE000"><b> 0035.7</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#FFA000"><b> 0035.7</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#FF6000"><b> 0035.8</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#FF2000"><b> 0035.9</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#E00000"><b> 0035.9</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<Placemark>
<name><![CDATA[<span style="color:#A00000"><b> 0036.0</b></span>]]></name>
<visibility>1</visibility>
</Placemark>
<open>1</open>
<visibility>1</visibility>
</Folder>
<Folder>
<name>Tracks</name>
<Folder>
<name>Track 0000</name>
<Placemark>
<name><![CDATA[<span style="color:#A00000">path 0001</span>]]></name>
<LineString>
<coordinates>002.294500,048.858000,0035.0 002.294600,048.858100,0036.0</coordinates>
<tessellate>1</tessellate>
</LineString>
<Style>
<LineStyle>
<color>CC0000A0</color>
<width>2</width>
</LineStyle>
</Style>
</Placemark>
</Folder>
</Folder>
<open>1</open>
<visibility>1</visibility>
</Document>
</kml>)");
}

TEST_F(ExporterToKMLTest, ColourIndexRoundsHalfUp)
{
    ExporterToKML writer(TrackRecord{});
    writer.myMinVal = 0;
    writer.myMaxVal = 30; // two units of value per colour
    struct Case {
        double value;
        int index;
    };
    for (const Case c : { Case{ 0, 0 }, { 0.9, 0 }, { 1, 1 }, { 2.9, 1 }, { 3, 2 }, { 29, 15 }, { 30, 15 } })
        EXPECT_EQ(writer.colorIndexOf(c.value), c.index) << c.value;
}

TEST_F(ExporterToKMLTest, EqualValuesSpanOneUnitInTheFirstColour)
{
    const TrackRecord tr = makeTrack({ { 1, 1, 100 }, { 1.001, 1, 100 }, { 1.002, 1, 100 } });
    ExporterToKML writer(tr);
    const std::string doc = exported(writer, ExporterToKML::DF_ALTITUDE);
    EXPECT_EQ(writer.myMinVal, 100);
    EXPECT_EQ(writer.myMaxVal, 101);
    const auto legend = legendValues(doc);
    ASSERT_EQ(legend.size(), 16u);
    EXPECT_EQ(legend.front(), " 0100.0");
    EXPECT_EQ(legend.back(), " 0101.0");
    EXPECT_EQ(lineColors(doc), (std::vector<std::string>{ "CCA00000", "CCA00000" }));
    EXPECT_NE(doc.find("color:#0000A0\">path 0002"), std::string::npos);
}

TEST_F(ExporterToKMLTest, UnknownValuesStayOutOfTheColours)
{
    // -1 is an altitude or a speed the receiver did not send: not the lowest of the track, its
    // segment keeps the colour of the one before, and its position has no third coordinate
    // (it lies on the ground, not at -1 m).
    const TrackRecord byAltitude = makeTrack({ { 1, 1, 100 }, { 1.001, 1, 200 }, { 1.002, 1, -1 }, { 1.003, 1, 100 } });
    const TrackRecord bySpeed = makeTrack({ { 1, 1, 0, 30308, 70509, 10 }, { 1.001, 1, 0, 30308, 70510, 20 },
        { 1.002, 1, 0, 30308, 70511, -1 }, { 1.003, 1, 0, 30308, 70512, 10 } });
    const struct {
        const TrackRecord& track;
        int kind;
        double min, max;
        std::vector<std::string> coords;
    } cases[] = {
        { byAltitude, ExporterToKML::DF_ALTITUDE, 100, 200,
            { "001.000000,001.000000,0100.0 001.000000,001.001000,0200.0",
                "001.000000,001.001000,0200.0 001.000000,001.002000",
                "001.000000,001.002000 001.000000,001.003000,0100.0" } },
        { bySpeed, ExporterToKML::DF_SPEED, 10, 20,
            { "001.000000,001.000000,010.0 001.000000,001.001000,020.0",
                "001.000000,001.001000,020.0 001.000000,001.002000",
                "001.000000,001.002000 001.000000,001.003000,010.0" } },
        { bySpeed, ExporterToKML::DF_SPEED_KNOTS, 10 / Converters::KILOMETERSPERNAUTICMILES,
            20 / Converters::KILOMETERSPERNAUTICMILES,
            { "001.000000,001.000000,005.4 001.000000,001.001000,010.8",
                "001.000000,001.001000,010.8 001.000000,001.002000",
                "001.000000,001.002000 001.000000,001.003000,005.4" } },
    };
    for (const auto& c : cases) {
        ExporterToKML writer(c.track);
        const std::string doc = exported(writer, c.kind);
        EXPECT_DOUBLE_EQ(writer.myMinVal, c.min) << c.kind;
        EXPECT_DOUBLE_EQ(writer.myMaxVal, c.max) << c.kind;
        const auto colours = lineColors(doc);
        ASSERT_EQ(colours.size(), 3u) << c.kind;
        EXPECT_EQ(colours[1], colours[0]) << c.kind;
        EXPECT_NE(colours[2], colours[0]) << c.kind;
        EXPECT_EQ(coordinates(doc), c.coords) << c.kind;
    }
}

TEST_F(ExporterToKMLTest, ValueTextsOfEachKind)
{
    // Third coordinates and legend ends per kind; the plain point counts 0 for time and speed
    // and its altitude for altitude.
    const TrackRecord tr = makeTrack({ { -33.8568, -151.2153, 12.34, 30308, 70509, 12.34, 0 },
        { -33.8568, -151.2153, 20, 30308, 70510, 1000, 125.9 }, { -33.8568, -151.2153, 7, 0, 0, 0, 0, true } });
    struct Case {
        int kind;
        const char* legendName;
        std::vector<std::string> coords;
        std::string legendFirst, legendLast;
    };
    const Case cases[] = {
        { ExporterToKML::DF_ALTITUDE, "Legend : Altitude (m)",
            { "-151.215300,-033.856800,0012.3 -151.215300,-033.856800,0020.0",
                "-151.215300,-033.856800,0020.0 -151.215300,-033.856800,0007.0" },
            " 0007.0", " 0020.0" },
        { ExporterToKML::DF_TIME, "Legend : Time (s)",
            { "-151.215300,-033.856800,00000 -151.215300,-033.856800,00125",
                "-151.215300,-033.856800,00125 -151.215300,-033.856800,00000" },
            " 00000", " 00125" },
        { ExporterToKML::DF_SPEED, "Legend : Speed (km/h)",
            { "-151.215300,-033.856800,012.3 -151.215300,-033.856800,999.0",
                "-151.215300,-033.856800,999.0 -151.215300,-033.856800,000.0" },
            " 000.0", " 999.0" },
        { ExporterToKML::DF_SPEED_KNOTS, "Legend : Speed (Kt)",
            { "-151.215300,-033.856800,006.7 -151.215300,-033.856800,540.0",
                "-151.215300,-033.856800,540.0 -151.215300,-033.856800,000.0" },
            " 000.0", " 540.0" },
    };
    for (const Case& c : cases) {
        ExporterToKML writer(tr);
        const std::string doc = exported(writer, c.kind);
        EXPECT_EQ(folderNames(doc).front(), c.legendName);
        EXPECT_EQ(coordinates(doc), c.coords) << c.kind;
        const auto legend = legendValues(doc);
        ASSERT_EQ(legend.size(), 16u);
        EXPECT_EQ(legend.front(), c.legendFirst) << c.kind;
        EXPECT_EQ(legend.back(), c.legendLast) << c.kind;
    }
}

TEST_F(ExporterToKMLTest, TwoTracksShareTheScaleAndRestartSegmentNames)
{
    std::vector<TrackRecord> tracks;
    tracks.push_back(makeTrack({ { 1, 1, 0 }, { 1, 1, 10 }, { 1, 1, 20 } }));
    tracks.push_back(makeTrack({ { 2, 2, 30 } }));
    tracks.push_back(makeTrack({ { 3, 3, 40 }, { 3, 3, 150 } }));
    ExporterToKML writer(tracks);
    const std::string doc = exported(writer, ExporterToKML::DF_ALTITUDE);
    EXPECT_EQ(writer.myMinVal, 0);
    EXPECT_EQ(writer.myMaxVal, 150);
    EXPECT_EQ(folderNames(doc),
        (std::vector<std::string>{ "Legend : Altitude (m)", "Tracks", "Track 0000", "Track 0001", "Track 0002" }));
    // The one-point track is a folder with its name and nothing else.
    EXPECT_NE(doc.find("<name>Track 0001</name>\n</Folder>\n<Folder>\n<name>Track 0002"), std::string::npos);
    EXPECT_EQ(segmentNames(doc), (std::vector<std::string>{ "path 0001", "path 0002", "path 0001" }));
    // 10 -> index 1, 20 -> 2, 150 -> 15.
    EXPECT_EQ(lineColors(doc), (std::vector<std::string>{ "CCE00000", "CCFF2000", "CC0000A0" }));
}

TEST_F(ExporterToKMLTest, WithoutTracksWritesALegendFromZeroToOne)
{
    const std::vector<TrackRecord> none;
    ExporterToKML writer(none);
    const std::string doc = exported(writer, ExporterToKML::DF_SPEED);
    const auto legend = legendValues(doc);
    ASSERT_EQ(legend.size(), 16u);
    EXPECT_EQ(legend.front(), " 000.0");
    EXPECT_EQ(legend.back(), " 001.0");
    EXPECT_NE(doc.find("<name>Tracks</name>\n</Folder>\n<open>1</open>\n<visibility>1</visibility>\n"
                       "</Document>\n</kml>"),
        std::string::npos);
    EXPECT_EQ(doc.substr(doc.size() - 6), "</kml>");
}

TEST_F(ExporterToKMLTest, FailureIsReportedNamingTheFile)
{
    const TrackRecord tr = makeTrack({ { 1, 1, 1 }, { 2, 2, 2 } });
    std::filesystem::create_directory(myDir / "taken.kml");
    for (const std::string& path : { (myDir / "no-dir" / "out.kml").string(), (myDir / "taken.kml").string() }) {
        ExporterToKML writer(tr);
        const Result<void> w = writer.exportToFile(path, ExporterToKML::DF_ALTITUDE);
        ASSERT_FALSE(w) << path;
        EXPECT_NE(w.problem().text().find(path + ": "), std::string::npos) << w.problem().text();
    }
}

} // namespace
} // namespace roamtrace::gpsutils
