#include "roamtrace/gpsutils/formats/GpxReader.h"
#include "roamtrace/gpsutils/formats/GpxWaypointFile.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include "tests/support/ExpectedFixes.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

fs::path gpxFixture(const std::string& name)
{
    return fs::path(ROAMTRACE_SOURCE_DIR) / "tests/fixtures/gpx" / name;
}

// Everything the reader reports, as one line per call.
class Transcript : public GpxReader::Sink {
public:
    void beginTrack(GpxReader::Kind kind, std::size_t index) override
    {
        lines.push_back((kind == GpxReader::Kind::Route ? "rte " : "trk ") + std::to_string(index));
    }
    void trackName(std::string_view name) override { lines.push_back("name " + std::string(name)); }
    void beginSegment() override { lines.push_back("seg"); }
    void trackPoint(const GpxReader::Point& p) override
    {
        points.push_back(p);
        lines.push_back("pt " + describe(p));
    }
    void endTrack() override { lines.push_back("end"); }
    void waypoint(const GpxReader::Point& p) override { lines.push_back("wpt " + describe(p)); }

    static std::string describe(const GpxReader::Point& p)
    {
        std::ostringstream s;
        s.precision(10);
        s << p.lat << ' ' << p.lon;
        if (p.hasEle) {
            s << " ele " << p.ele;
        }
        if (p.hasTime) {
            s << " at " << p.date << ' ' << p.time;
        }
        if (!p.name.empty()) {
            s << " \"" << p.name << '"';
        }
        return s.str();
    }

    std::vector<std::string> lines;
    std::vector<GpxReader::Point> points;
};

TEST(GpxReaderTest, Gpx11WithNamespacesAndExtensions)
{
    GpxReader reader;
    Transcript t;
    const auto read = reader.readFile(gpxFixture("extensions11.gpx"), t);
    ASSERT_TRUE(read) << read.problem().text();
    const std::vector<std::string> expected = {
        "wpt 46.5 8 ele 2100.5 \"Hut & spring\"",
        "wpt 46.51 8.01 \"Col <\"Pass\">\"",
        "rte 0",
        "seg",
        "name Ascent",
        "pt 46.49 7.99 \"Start\"",
        "pt 46.5 8",
        "pt 46.51 8.01 ele 2400",
        "end",
        "trk 1",
        "name Morning walk",
        "seg",
        "pt 46.49 7.99 ele 1800 at 10723 61000", // the <ele> inside <extensions> is not the point's
        "pt 46.491 7.991 ele 1810 at 10723 61100.5", // +02:00 taken off; a foreign <gpxx:ele> ignored
        "seg",
        "pt 46.5 8 at 10723 63000",
        "pt 46.501 8.001 ele 1900 at 10723 63100",
        "end",
    };
    EXPECT_EQ(t.lines, expected);
}

TEST(GpxReaderTest, VariantsOfWellFormedGpx)
{
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } rows[] = {
        // A prefixed GPX 1.0 document with a DOCTYPE, a byte order mark and entities.
        { "\xEF\xBB\xBF<!DOCTYPE gpx [<!ENTITY x \"y\">]>\n<g:gpx xmlns:g='http://www.topografix.com/GPX/1/0'>"
          "<g:wpt lat=' 1.5 ' lon='-2'><g:name>a&#x20;&#65;&lt;</g:name></g:wpt></g:gpx>",
            { "wpt 1.5 -2 \"a A<\"" } },
        // No namespace at all; an empty track and a route without points.
        { "<gpx><trk/><rte></rte><wpt lat=\"0\" lon=\"0\"/></gpx>",
            { "trk 0", "end", "rte 1", "seg", "end", "wpt 0 0" } },
        // Foreign elements anywhere are passed over whole, even when they hold GPX names.
        { "<gpx xmlns='http://www.topografix.com/GPX/1/1' xmlns:o='urn:other'><o:trk><trkseg><trkpt lat='1' lon='1'/>"
          "</trkseg></o:trk><trk><o:x><trkpt lat='9' lon='9'/></o:x><trkseg><trkpt lat='2' lon='3'>"
          "<time>2024-02-29T23:59:59-00:30</time></trkpt></trkseg></trk></gpx>",
            { "trk 0", "seg", "pt 2 3 at 10324 2959", "end" } },
        // A trkpt out of place (outside a trkseg) is not a track point.
        { "<gpx><trk><trkpt lat='1' lon='1'/></trk></gpx>", { "trk 0", "end" } },
    };
    for (const auto& r : rows) {
        GpxReader reader;
        Transcript t;
        const auto read = reader.readText(r.text, t);
        EXPECT_TRUE(read) << r.text << "\n" << read.problem().text();
        EXPECT_EQ(t.lines, r.lines) << r.text;
    }
}

// The rule for a DTD: the declaration is skipped whole, its internal subset included, and
// nothing declared there is used; an entity it declares is never expanded.
TEST(GpxReaderTest, InternalDtdIsReadPastAndItsEntitiesAreNeverExpanded)
{
    const std::string dtd = "<?xml version='1.0'?>\n"
                            "<!DOCTYPE gpx [\n"
                            "  <!ENTITY a \"]>\">\n"
                            "  <!-- a comment with ]> in it -->\n"
                            "  <!ENTITY b 'x'><!ATTLIST wpt lat CDATA '45'>\n"
                            "]>\n";
    const std::string gpx =
        "<gpx xmlns='http://www.topografix.com/GPX/1/1'><wpt lat='1' lon='2'><name>w</name></wpt></gpx>";
    EXPECT_TRUE(GpxReader::looksLikeGpx(dtd + gpx)); // so the converter reads it as GPX
    GpxReader reader;
    Transcript t;
    const auto read = reader.readText(dtd + gpx, t);
    ASSERT_TRUE(read) << read.problem().text();
    EXPECT_EQ(t.lines, std::vector<std::string>{ "wpt 1 2 \"w\"" });

    // A declared entity used in the data is an unknown entity, on the line that uses it.
    GpxReader refused;
    Transcript none;
    const auto failed = refused.readText(dtd + "<gpx>\n<wpt lat='1' lon='2'><name>&b;</name></wpt></gpx>", none);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.problem().line(), 8);
    EXPECT_NE(failed.problem().text().find("unknown entity &b;"), std::string::npos) << failed.problem().text();
}

TEST(GpxReaderTest, BrokenFilesNameTheLine)
{
    const struct {
        const char* text;
        std::size_t line;
        const char* says;
    } rows[] = {
        { "<gpx>\n<trk>\n<trkseg>\n<trkpt lat='1' lon='2'>\n</trkseg>", 5, "</trkseg> where </trkpt> was expected" },
        { "<gpx>\n<trk><trkseg>\n<trkpt lat='1' lon='2'/>", 3, "<trkseg> is not closed" },
        { "<gpx>\n<wpt lon='2'/>\n</gpx>", 2, "<wpt> has no valid lat" },
        { "<gpx>\n<wpt lat='91' lon='2'/>\n</gpx>", 2, "<wpt> has no valid lat" },
        { "<gpx>\n<wpt lat='1' lon='east'/>\n</gpx>", 2, "<wpt> has no valid lon" },
        { "<gpx><trk><trkseg>\n<trkpt lat='1' lon='2'><ele>high</ele></trkpt>", 2, "<ele> holds no number" },
        { "<gpx><wpt lat='1' lon='2'>\n<time>yesterday</time></wpt></gpx>", 2, "<time> holds no UTC date" },
        { "<kml xmlns='http://www.opengis.net/kml/2.2'></kml>", 1, "not a GPX file: the root element is <kml>" },
        { "<gpx xmlns='http://www.topografix.com/GPX/2/0'/>", 1, "not a GPX file" },
        { "<gpx>\n<wpt lat=1 lon=2/></gpx>", 2, "not well-formed (invalid token)" },
        { "<gpx><name>a & b</name></gpx>", 1, "not well-formed" },
        { "<gpx><name>&nbsp;</name></gpx>", 1, "unknown entity &nbsp;" },
        { "<gpx><x:wpt lat='1' lon='2'/></gpx>", 1, "a namespace prefix is not declared" },
        { "<gpx/>\n<gpx/>", 2, "after the root element" },
        { "<gpx/>\ntrailing", 2, "after the root element" },
        { "", 1, "no XML element" },
        { "<gpx><wpt lat='1' lat='2' lon='3'/></gpx>", 1, "appears twice" },
        { "<gpx><!-- never closed", 1, "unexpected end of the file: <gpx> is not closed" },
        { "<gpx>\n\n<trk><trkseg><trkpt lat='1' lon='1'></trkpt></trkseg></trk></gpx", 3,
            "unexpected end of the file: <gpx> is not closed" },
    };
    for (const auto& r : rows) {
        GpxReader reader;
        Transcript t;
        const auto read = reader.readText(r.text, t);
        ASSERT_FALSE(read) << r.text;
        const std::string error = read.problem().text();
        EXPECT_EQ(static_cast<std::size_t>(read.problem().line()), r.line) << r.text << "\n" << error;
        EXPECT_NE(error.find(r.says), std::string::npos) << r.text << "\n" << error;
        EXPECT_EQ(error.rfind("line " + std::to_string(r.line) + ": ", 0), 0u) << error;
    }
    GpxReader reader;
    Transcript t;
    const auto absent = reader.readFile(gpxFixture("no-such-file.gpx"), t);
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.problem().text().find("no-such-file.gpx: No such file"), std::string::npos)
        << absent.problem().text();
}

TEST(GpxReaderTest, TimesALogCannotHoldLeaveThePointWithoutTime)
{
    // 1970 placeholders, tracks of 1998, a receiver after a week rollover: each point keeps its
    // position, and the reader counts the times it left out.
    GpxReader reader;
    Transcript t;
    const auto read = reader.readText("<gpx><trk><trkseg>"
                                      "<trkpt lat='1' lon='2'><time>1998-06-01T10:00:00Z</time></trkpt>"
                                      "<trkpt lat='1.5' lon='2'><ele>3</ele><time>1970-01-01T00:00:00Z</time></trkpt>"
                                      "<trkpt lat='2' lon='2'><time>2019-06-01T10:00:00Z</time></trkpt>"
                                      "<trkpt lat='3' lon='2'><time>2100-01-01T00:00:00Z</time></trkpt>"
                                      "</trkseg></trk></gpx>",
        t);
    ASSERT_TRUE(read) << read.problem().text();
    EXPECT_EQ(t.lines,
        (std::vector<std::string>{
            "trk 0", "seg", "pt 1 2", "pt 1.5 2 ele 3", "pt 2 2 at 10619 100000", "pt 3 2", "end" }));
    EXPECT_EQ(reader.timesOutOfRange(), 3U);
    ASSERT_TRUE(reader.readText("<gpx><wpt lat='1' lon='2'/></gpx>", t).ok());
    EXPECT_EQ(reader.timesOutOfRange(), 0U) << "counted per read";
}

TEST(GpxReaderTest, Times)
{
    const struct {
        const char* text;
        bool ok;
        std::int32_t date;
        double time;
    } rows[] = {
        { "2014-12-31T03:07:19Z", true, 311214, 30719.0 }, { " 2014-12-31T03:07:19.250Z\n", true, 311214, 30719.25 },
        { "2014-12-31T23:30:00-01:00", true, 10115, 3000.0 }, // into the next year
        { "2015-01-01T00:10:00+00:30", true, 311214, 234000.0 },
        { "2016-02-29T12:00:00", true, 290216, 120000.0 }, // no zone: UTC
        { "2014-12-31 03:07:19Z", true, 311214, 30719.0 }, { "2014-12-31T03:07Z", false, 0, 0 },
        { "2014-13-01T00:00:00Z", false, 0, 0 }, { "2014-12-31T03:07:19.Z", false, 0, 0 },
        { "2014-12-31T03:07:19+0100", false, 0, 0 }, { "2014-12-31T03:07:19Zjunk", false, 0, 0 },
        { "2100-01-01T00:00:00Z", false, 0, 0 }, { "1999-12-31T23:30:00-01:00", true, 10100, 3000.0 }, // 2000 in UTC
    };
    for (const auto& r : rows) {
        std::int32_t date = 0;
        double time = 0;
        bool outOfRange = false;
        EXPECT_EQ(GpxReader::parseTime(r.text, date, time, outOfRange), r.ok) << r.text;
        EXPECT_EQ(outOfRange, std::string_view(r.text).substr(0, 4) == "2100") << r.text;
        if (r.ok) {
            EXPECT_EQ(date, r.date) << r.text;
            EXPECT_DOUBLE_EQ(time, r.time) << r.text;
        }
    }
    EXPECT_TRUE(GpxReader::looksLikeGpx("<?xml version='1.0'?>\n<!-- c -->\n<gpx version='1.1'>"));
    EXPECT_TRUE(GpxReader::looksLikeGpx("\xEF\xBB\xBF<g:gpx xmlns:g='x'>"));
    EXPECT_FALSE(GpxReader::looksLikeGpx("<?xml version='1.0'?><kml>"));
    EXPECT_FALSE(GpxReader::looksLikeGpx(" 48.1,11.5,..."));
    EXPECT_FALSE(GpxReader::looksLikeGpx("$GPGGA,"));
}

TEST(GpxReaderTest, GpsbabelFilesOfTheReceiverLogs)
{
    // gpsbabel's GPX of each log holds the fixes that the reference decoder found.
    const struct {
        const char* file;
        const char* log;
    } rows[] = { { "bu353s4.gpsbabel.gpx", "bu353s4" }, { "bu353s4.gpsbabel11.gpx", "bu353s4" },
        { "mt3339.gpsbabel.gpx", "mt3339" } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        GpxReader reader;
        Transcript t;
        const auto read = reader.readFile(gpxFixture(r.file), t);
        ASSERT_TRUE(read) << read.problem().text();
        // gpsbabel writes the expected decimals as they stand: compared exactly, but the time,
        // of which it writes whole seconds here.
        const std::vector<testing::Fix> fixes = testing::expectedFixes(r.log);
        ASSERT_EQ(t.points.size(), fixes.size());
        for (std::size_t i = 0; i < fixes.size(); ++i) {
            const GpxReader::Point& p = t.points[i];
            EXPECT_NEAR(p.lat, fixes[i].lat, 1e-9) << i;
            EXPECT_NEAR(p.lon, fixes[i].lon, 1e-9) << i;
            EXPECT_NEAR(p.ele, fixes[i].alt, 1e-9) << i;
            ASSERT_TRUE(p.hasTime && p.hasEle);
            EXPECT_EQ(p.time, std::floor(fixes[i].time)) << i;
            EXPECT_EQ(p.date, std::stoi(fixes[i].date)) << i;
        }
    }
    // gpsbabel pairs the sentences of these two its own way: a dead-reckoned fix of the
    // Garmin kept, the u-blox GN sentences shifted by one; the counts tell that all was read.
    for (const auto& [file, count] :
        { std::pair{ "garmin-10x.gpsbabel11.gpx", 10u }, std::pair{ "ublox-neo-m9n-nmea.gpsbabel11.gpx", 61u } }) {
        GpxReader reader;
        Transcript t;
        const auto read = reader.readFile(gpxFixture(file), t);
        ASSERT_TRUE(read) << read.problem().text();
        EXPECT_EQ(t.points.size(), count) << file;
    }
}

TEST(GpxReaderTest, WaypointFileChoices)
{
    const auto text = [](const auto& result) { return result ? std::string() : result.problem().text(); };
    auto scanned = GpxWaypointFile::scan(gpxFixture("extensions11.gpx"));
    ASSERT_TRUE(scanned) << text(scanned);
    std::vector<GpxWaypointFile::Choice> choices = *scanned;
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].label(), "Ascent (3 points)");
    EXPECT_EQ(choices[1].label(), "Morning walk (4 points)");
    EXPECT_EQ(choices[2].label(), "Waypoints (2 points)");

    TrackRecord list;
    const Result<void> loaded1 = GpxWaypointFile::load(gpxFixture("extensions11.gpx"), 1, list);
    ASSERT_TRUE(loaded1) << text(loaded1);
    ASSERT_EQ(list.size(), 4u); // both segments, in order
    EXPECT_DOUBLE_EQ(list.pointAt(0).lat, 46.49);
    EXPECT_DOUBLE_EQ(list.pointAt(3).lon, 8.001);
    EXPECT_DOUBLE_EQ(list.pointAt(3).altSeaLevel, 1900.0);
    EXPECT_EQ(list.trackPointAt(0), nullptr); // plain points, as a waypoint file holds
    const Result<void> loaded2 = GpxWaypointFile::load(gpxFixture("extensions11.gpx"), 0, list);
    ASSERT_TRUE(loaded2) << text(loaded2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_DOUBLE_EQ(list.pointAt(2).altSeaLevel, 2400.0);
    EXPECT_DOUBLE_EQ(list.pointAt(1).altSeaLevel, -1.0); // not known
    const Result<void> loaded3 = GpxWaypointFile::load(gpxFixture("extensions11.gpx"), 2, list);
    ASSERT_TRUE(loaded3) << text(loaded3);
    EXPECT_EQ(list.size(), 2u);
    const Result<void> noSuch = GpxWaypointFile::load(gpxFixture("extensions11.gpx"), 3, list);
    ASSERT_FALSE(noSuch);
    EXPECT_NE(noSuch.problem().text().find("holds no such track, route or waypoint list"), std::string::npos);
    EXPECT_EQ(list.size(), 2u); // unchanged after a failure

    // Unnamed ones are numbered among their kind.
    const roamtrace::test::ScratchDir dir;
    const fs::path file = dir / "unnamed.gpx";
    std::ofstream(file) << "<gpx><trk><trkseg><trkpt lat='1' lon='1'/></trkseg></trk><rte><rtept lat='1' lon='1'/>"
                           "<rtept lat='2' lon='2'/></rte><trk><trkseg><trkpt lat='3' lon='3'/></trkseg></trk></gpx>";
    scanned = GpxWaypointFile::scan(file);
    ASSERT_TRUE(scanned) << text(scanned);
    choices = *scanned;
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].label(), "Track 1 (1 point)");
    EXPECT_EQ(choices[1].label(), "Route 1 (2 points)");
    EXPECT_EQ(choices[2].label(), "Track 2 (1 point)");
    const Result<void> loaded4 = GpxWaypointFile::load(file, 2, list);
    ASSERT_TRUE(loaded4) << text(loaded4);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_DOUBLE_EQ(list.pointAt(0).lat, 3.0);
    std::ofstream(file) << "<gpx><trk>";
    scanned = GpxWaypointFile::scan(file);
    ASSERT_FALSE(scanned);
    const std::string error = scanned.problem().text();
    EXPECT_NE(error.find("unnamed.gpx: line 1: unexpected end of the file"), std::string::npos) << error;
}

} // namespace
} // namespace roamtrace::gpsutils
