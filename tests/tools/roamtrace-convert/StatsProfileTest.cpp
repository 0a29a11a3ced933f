#include "tests/support/CommandRun.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using roamtrace::testing::CommandRun;
using roamtrace::testing::fileText;

class StatsProfileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch.path(); }
    CommandRun run(const std::string& args) const
    {
        return roamtrace::testing::runCommand("cd '" + dir.string() + "' && '" + ROAMTRACE_CONVERT + "' " + args, dir);
    }
    static std::string gpx(const std::string& name)
    {
        return "'" + (fs::path(ROAMTRACE_SOURCE_DIR) / "tests/fixtures/gpx" / name).string() + "'";
    }
    static std::string nmea(const std::string& name)
    {
        return "'" + (fs::path(ROAMTRACE_SOURCE_DIR) / "tests/fixtures/nmea" / name).string() + "'";
    }
    roamtrace::test::ScratchDir scratch;
    fs::path dir;
};

TEST_F(StatsProfileTest, StatisticsOfEachKindOfInput)
{
    const CommandRun text = run("--stats " + gpx("extensions11.gpx"));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("Track 2: 2 points, from 2023-07-01 06:10:00 UTC\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("All 3 tracks: 7 points"), std::string::npos) << text.out;

    const CommandRun json = run("--stats --json " + nmea("bu353s4.log"));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"tracks\":[{\"points\":", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"start\":\"2014-12-31T03:07:"), std::string::npos) << json.out;

    // The same track as a log gives the same figures.
    ASSERT_EQ(run(gpx("bu353s4.gpsbabel.gpx") + " bu.txt --force").status, 0);
    const CommandRun fromGpx = run("--stats " + gpx("bu353s4.gpsbabel.gpx"));
    const CommandRun fromLog = run("--stats bu.txt");
    ASSERT_EQ(fromLog.status, 0) << fromLog.err;
    EXPECT_EQ(fromGpx.out, fromLog.out);
}

// The figures of the whole recording, as --stats --json gives them; -1 for a null or missing one.
double allFigure(const std::string& json, const std::string& key)
{
    const std::size_t all = json.find("\"all\":{");
    const std::size_t at = all == std::string::npos ? all : json.find("\"" + key + "\":", all);
    if (at == std::string::npos || json.compare(at + key.size() + 3, 4, "null") == 0)
        return -1.0;
    return std::stod(json.substr(at + key.size() + 3));
}

// Real receivers, most of them standing: their positions wander by a metre or so while the
// receiver's speed stays near 0, and the wander is not motion. Whatever the log, the overall
// average never exceeds the moving average, nor that the maximum speed.
TEST_F(StatsProfileTest, RealReceiversStandingAreNotMoving)
{
    const struct {
        const char* log;
        double movingTime; // s, at most
    } rows[] = {
        { "mt3339.log", 0 }, // 30 s standing, the receiver at most 0.11 km/h
        { "ublox-8.log", 0 }, // 72 s standing, at most 0.46 km/h
        { "saab-r4.log", 0 }, // 0.93 km/h throughout, the positions a metre a step
        { "bu353s4.log", 0 }, // one fix at 2.1 km/h, its step 0.4 m
        { "ublox-neo-m9n-nmea.log", 0 }, { "beidou-bd.log", 0 }, { "firefly-II.log", 0 }, { "magellan-ec10.log", 0 },
        { "meinberg-gps164.log", 0 },
        { "garmin-10x.log", 1 }, // one step at the receiver's 4.1 km/h, after its fix came back
        { "mr-350p.log", 3 }, // GGA only: the positions decide, and creep at 2 km/h three times
        { "quectel-eg25-g.log", 31 }, // a phone on the move: moving nearly all its 31 s
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.log);
        const CommandRun c = run("--stats --json " + nmea(r.log));
        ASSERT_EQ(c.status, 0) << c.err;
        const double moving = allFigure(c.out, "movingTime_s");
        const double average = allFigure(c.out, "averageSpeed_kmh");
        const double movingAverage = allFigure(c.out, "movingAverageSpeed_kmh");
        const double maximum = allFigure(c.out, "maxSpeed_kmh");
        ASSERT_GE(moving, 0.0) << c.out;
        EXPECT_LE(moving, r.movingTime) << c.out;
        EXPECT_GE(average, 0.0) << c.out;
        EXPECT_LE(average, movingAverage) << c.out;
        EXPECT_LE(movingAverage, maximum) << c.out;
        if (moving == 0.0) {
            EXPECT_EQ(movingAverage, 0.0) << c.out;
        }
    }
}

// The value of a row of the last block of --stats' text ("  Distance   1.234 mi"), and its unit.
std::pair<double, std::string> lastRow(const std::string& text, const std::string& label)
{
    const std::size_t at = text.rfind("  " + label + " ");
    if (at == std::string::npos)
        return { -1.0, "" };
    std::istringstream row(text.substr(at + 2 + label.size()));
    double value = -1.0;
    std::string unit;
    row >> value >> unit;
    return { value, unit };
}

// --units imperial speaks miles, mph and feet, each figure the SI one of --json converted
// within the rounding of its last decimal; a word that names no units is refused.
TEST_F(StatsProfileTest, ImperialStatisticsAreTheMetricOnesConverted)
{
    for (const char* input : { "quectel-eg25-g.log", "garmin-10x.log" }) {
        SCOPED_TRACE(input);
        const CommandRun json = run("--stats --json " + nmea(input));
        const CommandRun miles = run("--stats --units imperial " + nmea(input));
        ASSERT_EQ(json.status, 0) << json.err;
        ASSERT_EQ(miles.status, 0) << miles.err;
        struct Row {
            const char* label;
            const char* key;
            double perSi; // the unit shown per SI unit
            const char* unit;
            double tolerance;
        };
        const Row rows[] = {
            { "Distance", "distance_m", 1 / 1609.344, "mi", 0.0005 },
            { "Average speed, moving", "movingAverageSpeed_kmh", 1 / 1.609344, "mph", 0.05 },
            { "Maximum speed", "maxSpeed_kmh", 1 / 1.609344, "mph", 0.05 },
            { "Maximum altitude", "maxAltitude_m", 1 / 0.3048, "ft", 0.05 },
            { "Climb", "climb_m", 1 / 0.3048, "ft", 0.05 },
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.label);
            const double si = allFigure(json.out, r.key);
            ASSERT_GE(si, 0.0) << json.out;
            const auto [value, unit] = lastRow(miles.out, r.label);
            EXPECT_EQ(unit, r.unit) << miles.out;
            EXPECT_NEAR(value, si * r.perSi, r.tolerance + 1e-9) << miles.out;
        }
        // Metric stays as it was, and nautical speaks knots.
        EXPECT_EQ(run("--stats --units metric " + nmea(input)).out, run("--stats " + nmea(input)).out);
        EXPECT_EQ(lastRow(run("--stats --units nautical " + nmea(input)).out, "Maximum speed").second, "Kt");
    }
    const CommandRun bad = run("--stats --units furlongs " + nmea("garmin-10x.log"));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--units takes metric, nautical or imperial"), std::string::npos) << bad.err;
}

TEST_F(StatsProfileTest, ProfilesAsSvgAndPng)
{
    fs::remove(dir / "p.svg");
    fs::remove(dir / "p.png");
    const CommandRun svg = run("--profile p.svg " + gpx("ublox-neo-m9n-nmea.gpsbabel11.gpx"));
    ASSERT_EQ(svg.status, 0) << svg.err;
    EXPECT_EQ(svg.err, "");
    const std::string svgText = fileText(dir / "p.svg");
    EXPECT_NE(svgText.find("<svg"), std::string::npos);
    EXPECT_NE(svgText.find("Altitude (m)"), std::string::npos);
    const CommandRun png = run("--profile p.png --by-time --size 480x640 " + nmea("garmin-10x.log"));
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_EQ(fileText(dir / "p.png").substr(0, 8), "\x89PNG\r\n\x1a\n");

    // An existing image is an output like any other: replaced with --force only.
    const std::string drawn = fileText(dir / "p.png");
    const CommandRun again = run("--profile p.png " + nmea("garmin-10x.log"));
    EXPECT_EQ(again.status, 3) << again.err;
    EXPECT_EQ(again.err, "roamtrace-convert: p.png exists; use --force to replace it\n");
    EXPECT_EQ(fileText(dir / "p.png"), drawn);
    const CommandRun forced = run("--profile p.png --force " + nmea("garmin-10x.log"));
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(fileText(dir / "p.png"), drawn); // by distance now, not by time
}

TEST_F(StatsProfileTest, Failures)
{
    // Not one: an input named through "..", drawn by time, succeeds without a word.
    const CommandRun relative = run("--profile p.svg --by-time " + gpx("../gpx/extensions11.gpx"));
    EXPECT_EQ(relative.status, 0) << relative.err;
    EXPECT_EQ(relative.err, "");
    EXPECT_TRUE(fs::is_regular_file(dir / "p.svg"));
    fs::remove(dir / "p.svg");

    const struct {
        std::string args;
        int status;
        std::string says;
    } rows[] = {
        { "--stats none.gpx", 1, "roamtrace-convert: File none.gpx does not exist" },
        { "--profile p.bmp " + gpx("extensions11.gpx"), 1, "give a name ending in .svg or .png" },
        { "--json " + gpx("extensions11.gpx") + " out.gpx", 2, "--json goes with --stats" },
        { "--stats --profile p.svg " + gpx("extensions11.gpx"), 2, "separate runs" },
        { "--stats a.gpx b.gpx", 2, "one INPUT only" },
        { "--profile p.svg --size 50x50 a.gpx", 2, "--size takes WIDTHxHEIGHT" },
        { "--profile p.png no-directory/ " + gpx("extensions11.gpx"), 2, "one INPUT only" },
    };
    for (const auto& r : rows) {
        const CommandRun c = run(r.args);
        EXPECT_EQ(c.status, r.status) << r.args << "\n" << c.err;
        EXPECT_NE(c.err.find(r.says), std::string::npos) << r.args << "\n" << c.err;
    }
    std::ofstream(dir / "broken.gpx") << "<gpx>\n<trk>\n";
    const CommandRun broken = run("--stats broken.gpx");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("broken.gpx: line 3: unexpected end of the file: <trk> is not closed"), std::string::npos)
        << broken.err;
}

} // namespace
