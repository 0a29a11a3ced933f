#include "tests/support/CommandRun.h"

#include "roamtrace/gpsutils/formats/GpxReader.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/support/ScratchDir.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;
using roamtrace::testing::CommandRun;

class Points : public GpxReader::Sink {
public:
    void beginTrack(GpxReader::Kind, std::size_t) override { }
    void trackName(std::string_view) override { }
    void beginSegment() override { ++segments; }
    void trackPoint(const GpxReader::Point& p) override { points.push_back(p); }
    void endTrack() override { }
    void waypoint(const GpxReader::Point&) override { }
    std::vector<GpxReader::Point> points;
    int segments = 0;
};

class GpxInputTest : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch.path(); }
    CommandRun convert(const std::string& args) const
    {
        return roamtrace::testing::runCommand("cd '" + dir.string() + "' && '" + ROAMTRACE_CONVERT + "' " + args, dir);
    }
    static fs::path fixture(const std::string& name)
    {
        return fs::path(ROAMTRACE_SOURCE_DIR) / "tests/fixtures/gpx" / name;
    }
    static std::vector<GpxReader::Point> read(const fs::path& file, int* segments = nullptr)
    {
        GpxReader reader;
        Points p;
        const auto done = reader.readFile(file, p);
        EXPECT_TRUE(done) << done.problem().text();
        if (segments != nullptr) {
            *segments = p.segments;
        }
        return p.points;
    }
    roamtrace::test::ScratchDir scratch;
    fs::path dir;
};

TEST_F(GpxInputTest, GpsbabelGpxRoundTripsWithEveryPoint)
{
    for (const char* name : { "bu353s4.gpsbabel.gpx", "mt3339.gpsbabel.gpx", "garmin-10x.gpsbabel11.gpx",
             "ublox-neo-m9n-nmea.gpsbabel11.gpx", "extensions11.gpx" }) {
        SCOPED_TRACE(name);
        int segments = 0;
        const auto original = read(fixture(name), &segments);
        ASSERT_FALSE(original.empty());

        // To a track log: every point, position to the log's 6 decimals, altitude to its 1.
        const CommandRun toLog = convert("'" + fixture(name).string() + "' log.txt");
        ASSERT_EQ(toLog.status, 0) << toLog.err;
        TrackRecord log;
        ASSERT_TRUE(readLogFile(dir / "log.txt", log, TrackRecord::OPTION_SEPARATETRACK));
        ASSERT_EQ(log.size(), original.size());
        for (std::size_t i = 0; i < original.size(); ++i) {
            const GeoPoint& g = log.pointAt(i);
            EXPECT_NEAR(g.lat, original[i].lat, 1e-6) << i;
            EXPECT_NEAR(g.lon, original[i].lon, 1e-6) << i;
            EXPECT_NEAR(g.altSeaLevel, original[i].hasEle ? original[i].ele : -1.0, 0.051) << i;
            const TrackPoint* t = log.trackPointAt(i);
            ASSERT_EQ(t != nullptr, original[i].hasTime) << i;
            if (t != nullptr) {
                EXPECT_EQ(t->date, original[i].date) << i;
                EXPECT_NEAR(t->time, original[i].time, 0.0011) << i;
            }
        }
        // Each segment is a recording of its own.
        const auto tracks = log.makeSplitTracks();
        EXPECT_EQ(std::max<std::size_t>(tracks.size(), 1), static_cast<std::size_t>(segments));

        // The log back to GPX and that GPX read again: every point.
        ASSERT_EQ(convert("log.txt again.gpx").status, 0);
        const auto again = read(dir / "again.gpx");
        EXPECT_EQ(again.size(), original.size());

        // GPX to GPX and to KML straight away.
        const CommandRun toGpx = convert("'" + fixture(name).string() + "' out.gpx");
        EXPECT_EQ(toGpx.status, 0) << toGpx.err;
        EXPECT_EQ(read(dir / "out.gpx").size(), again.size());
        const CommandRun toKml = convert("'" + fixture(name).string() + "' out.kml");
        EXPECT_EQ(toKml.status, 0) << toKml.err;
        fs::remove(dir / "log.txt");
        fs::remove(dir / "again.gpx");
        fs::remove(dir / "out.gpx");
        fs::remove(dir / "out.kml");
    }
}

TEST_F(GpxInputTest, BrokenGpxWritesNothing)
{
    std::ofstream(dir / "broken.gpx") << "<?xml version='1.0'?>\n<gpx version='1.1'>\n<trk><trkseg>\n"
                                         "<trkpt lat='1' lon='2'><ele>5</ele></trkpt>\n"
                                         "<trkpt lat='1' lon='2'><ele>5</elevation></trkpt>\n";
    std::ofstream(dir / "keep.csv") << "earlier";
    for (const char* out : { "out.csv", "out.gpx", "out.kml" }) {
        const CommandRun r = convert(std::string("broken.gpx ") + out);
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(
            r.err.find("broken.gpx: line 5: the end tag </elevation> where </ele> was expected"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / out)) << out;
    }
    const CommandRun r = convert("--force broken.gpx keep.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(roamtrace::testing::fileText(dir / "keep.csv"), "earlier");
    // Waypoints alone are the input when there is no track.
    std::ofstream(dir / "wpts.gpx") << "<gpx><wpt lat='1' lon='2'><ele>3</ele></wpt><wpt lat='4' lon='5'/></gpx>";
    ASSERT_EQ(convert("wpts.gpx wpts.csv").status, 0);
    TrackRecord log;
    ASSERT_TRUE(readLogFile(dir / "wpts.csv", log, TrackRecord::OPTION_SEPARATETRACK));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_DOUBLE_EQ(log.pointAt(1).lat, 4.0);
    std::ofstream(dir / "empty.gpx") << "<gpx version='1.1'/>";
    const CommandRun none = convert("empty.gpx empty.csv");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("it holds no track, route or waypoint"), std::string::npos) << none.err;
}

} // namespace
} // namespace roamtrace::gpsutils
