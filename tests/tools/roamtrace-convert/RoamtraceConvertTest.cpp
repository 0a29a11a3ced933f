#include "tests/support/CommandRun.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ReceiverLogs.h"
#include "tests/roamtrace/gpsutils/formats/ExportFileTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using Outcome = roamtrace::testing::CommandRun;

class RoamtraceConvertTest : public ExportFileTest {
protected:
    void SetUp() override
    {
        ExportFileTest::SetUp();
        // Two recordings; the southern, western point checks the signs end to end.
        TrackRecord log = makeTrack({ { 48.858, 2.2945, 35, 140305, 123519, 12.3, 0 },
            { 48.8581, 2.2946, 36, 140305, 123520, 13, 1 }, { 48.8582, 2.2947, 37.5, 140305, 123521, 14, 2 },
            { -33.8568, -151.2153, -5, 150305, 10203, 1, 0 }, { -33.8569, -151.2154, -4, 150305, 10204, 2, 1 } });
        log.reCompute();
        ASSERT_TRUE(writeLogFile(log, path("log.txt")));
    }

    std::string path(const std::string& name) const { return (myDir / name).string(); }

    // Runs a shell command line in the scratch directory; stdout and stderr come back apart.
    Outcome shell(const std::string& command) const
    {
        Outcome r = roamtrace::testing::runCommand("cd '" + myDir.string() + "' && " + command, myDir);
        std::erase(r.out, '\r'); // gpsbabel ends its CSV lines with CR LF
        return r;
    }
    Outcome convert(const std::string& args) const { return shell(std::string(ROAMTRACE_CONVERT) + " " + args); }
};

TEST_F(RoamtraceConvertTest, ExitStatusesAndMessages)
{
    writeFile(path("taken.gpx"), "keep");
    writeFile(path("bad.txt"), readFile(path("log.txt")) + " 95.000000, 002.294500\n");
    struct Case {
        std::string args;
        int status;
        std::string message; // expected in stderr
    };
    const Case cases[] = {
        { "log.txt out.gpx", 0, "" },
        { "--format kml --color speed log.txt out.xml", 0, "" },
        { "--single-track log.txt out.csv", 0, "" },
        { "none.txt a.gpx", 1, "roamtrace-convert: none.txt: no such file\n" },
        { ". a.gpx", 1, "roamtrace-convert: .: is a directory\n" },
        { "'' a.gpx", 2, "roamtrace-convert: INPUT is an empty name\n" },
        { "log.txt -", 2, "give --format" },
        { "log.txt taken.gpx", 3, "roamtrace-convert: taken.gpx exists; use --force to replace it\n" },
        { "bad.txt skipped.gpx", 0, "roamtrace-convert: Skipped line 6 of bad.txt, which could not be read\n" },
        { "--strict bad.txt a.gpx", 1,
            "roamtrace-convert: Error reading input file bad.txt: line 6 cannot be read: a field is no number, or out "
            "of range\n" },
        { "log.txt no-dir/a.gpx", 1, "roamtrace-convert: Cannot create no-dir/a.gpx: No such file or directory\n" },
        { "log.txt", 2, "INPUT and OUTPUT are needed" },
        { "log.txt a.gpx b.gpx", 2, "too many file names" },
        { "log.txt a.dat", 2, "give --format" },
        { "--color pink log.txt a.kml", 2, "--color takes altitude, time or speed" },
        { "--min-distance -3 log.txt a.gpx", 2, "--min-distance takes" },
        { "--format=bmp log.txt a.gpx", 2, "--format takes gpx, gpx11, kml or csv" },
        { "--frobnicate log.txt a.gpx", 2, "unknown option --frobnicate" },
        { "'" + std::string(ROAMTRACE_SOURCE_DIR) + "/res/SatGPS.png' a.gpx", 1,
            "SatGPS.png: not a track log, GPX file or NMEA recording: it looks like a PNG image\n" },
    };
    for (const Case& c : cases) {
        const Outcome r = convert(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        if (c.message.empty())
            EXPECT_EQ(r.err, "") << c.args;
        else
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_EQ(readFile(path("taken.gpx")), "keep");
    EXPECT_FALSE(std::filesystem::exists(path("a.gpx")));
}

TEST_F(RoamtraceConvertTest, HelpVersionAndStandardStreams)
{
    for (const char* help : { "--help", "-h" }) {
        const Outcome r = convert(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("Usage: roamtrace-convert", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status:"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    const Outcome v = convert("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind(std::string("roamtrace-convert (RoamTrace) ") + ROAMTRACE_PROJECT_VERSION + "\n", 0), 0u)
        << v.out;

    // A log piped through: the same bytes as from file to file.
    ASSERT_EQ(convert("log.txt file.gpx").status, 0);
    const Outcome piped = shell("(cat log.txt | " + std::string(ROAMTRACE_CONVERT) + " --format gpx - -)");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, readFile(path("file.gpx")));
    // KML reads its input twice: standard input too.
    const Outcome kml = shell("(" + std::string(ROAMTRACE_CONVERT) + " - out.kml <log.txt)");
    EXPECT_EQ(kml.status, 0) << kml.err;
    EXPECT_NE(readFile(path("out.kml")).find("path 0001"), std::string::npos);
    // A failure on standard input names it, not a temporary file.
    const Outcome bad = shell("(echo garbage | " + std::string(ROAMTRACE_CONVERT) + " - out2.gpx)");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("standard input"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.err.find(std::filesystem::temp_directory_path().string() + "/roamtrace-"), std::string::npos)
        << bad.err;
    EXPECT_FALSE(std::filesystem::exists(path("out2.gpx")));
}

TEST_F(RoamtraceConvertTest, ForceReplacesTheOutputWhole)
{
    writeFile(path("out.gpx"), "old");
    const Outcome r = convert("--force log.txt out.gpx");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string gpx = readFile(path("out.gpx"));
    EXPECT_EQ(gpx.rfind("<?xml", 0), 0u);
    EXPECT_EQ(gpx.substr(gpx.size() - 6), "</gpx>");
    // Only the output is left: no temporary file beside it.
    for (const auto& e : std::filesystem::directory_iterator(myDir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(RoamtraceConvertTest, AFileSizeLimitIsAnErrorThatLeavesNoTemporaryFile)
{
    // Past RLIMIT_FSIZE the write fails (SIGXFSZ is ignored) and the normal error path runs.
    std::string log;
    for (int i = 0; i < 400; ++i)
        log += readFile(path("log.txt"));
    writeFile(path("big.txt"), log);
    for (const char* format : { "gpx", "kml", "csv" }) {
        SCOPED_TRACE(format);
        const Outcome r = shell("ulimit -f 64 && " + std::string(ROAMTRACE_CONVERT) + " big.txt out." + format);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(path(std::string("out.") + format)));
    }
    for (const auto& e : std::filesystem::directory_iterator(myDir))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(RoamtraceConvertTest, GpsbabelReadsEveryGpxPointWithPositionAndTime)
{
    ASSERT_EQ(convert("log.txt out.gpx").status, 0);
    const Outcome r = shell("gpsbabel -t -i gpx -f out.gpx -o unicsv -F -");
    ASSERT_EQ(r.status, 0) << r.err;
    // Every point of the log, each track's first one included.
    EXPECT_EQ(r.out,
        "No,Latitude,Longitude,Name,Altitude,Symbol,Date,Time\n"
        "1,48.858000,2.294500,\"point 0000\",35.0,\"Waypoint\",2005/03/14,12:35:19\n"
        "2,48.858100,2.294600,\"point 0001\",36.0,\"Waypoint\",2005/03/14,12:35:20\n"
        "3,48.858200,2.294700,\"point 0002\",37.5,\"Waypoint\",2005/03/14,12:35:21\n"
        "4,-33.856800,-151.215300,\"point 0000\",-5.0,\"Waypoint\",2005/03/15,01:02:03\n"
        "5,-33.856900,-151.215400,\"point 0001\",-4.0,\"Waypoint\",2005/03/15,01:02:04\n");
}

TEST_F(RoamtraceConvertTest, ReceiverLogsGiveOnePointPerFixAsGpsbabelReadsThem)
{
    // gpsbabel's NMEA reader also keeps a dead-reckoned position (GGA quality 6, RMC status V),
    // which is no fix: garmin-10x has one.
    struct Case {
        const char* log;
        int deadReckoned;
    };
    const std::filesystem::path dir = std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea";
    for (const Case c : { Case{ "bu353s4", 0 }, { "mt3339", 0 }, { "garmin-10x", 1 }, { "ublox-neo-m9n-nmea", 0 } }) {
        const std::string log = (dir / (std::string(c.log) + ".log")).string();
        const std::string out = std::string(c.log) + ".gpx";
        const Outcome ours = convert("'" + log + "' " + out);
        ASSERT_EQ(ours.status, 0) << ours.err;
        const Outcome theirs = shell("(gpsbabel -i nmea -f '" + log + "' -o gpx -F - | grep -c '<trkpt')");
        const Outcome mine = shell("grep -c '<trkpt' " + out);
        EXPECT_EQ(std::stoi(mine.out) + c.deadReckoned, std::stoi(theirs.out)) << c.log;
    }
}

TEST_F(RoamtraceConvertTest, ReceiverLogsGiveTheFixesTheLoggerGives)
{
    // The same fixes as a replay of the log records (RoamtraceLoggerTest), as points of a log.
    for (const char* name : roamtrace::testing::RECEIVER_LOGS) {
        SCOPED_TRACE(name);
        const std::string out = std::string(name) + ".csv";
        const Outcome r = convert("--min-distance 0 '" + roamtrace::testing::receiverLog(name).string() + "' " + out);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        TrackRecord back;
        ASSERT_TRUE(readLogFile(path(out), back, TrackRecord::OPTION_SEPARATETRACK));
        const std::vector<roamtrace::testing::Fix> want = roamtrace::testing::expectedFixes(name);
        ASSERT_EQ(back.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const TrackPoint& p = *back.trackPointAt(i);
            roamtrace::testing::Fix got;
            got.time = p.time;
            got.lat = p.lat;
            got.lon = p.lon;
            got.date = roamtrace::testing::dateText(p.date);
            EXPECT_TRUE(roamtrace::testing::agrees(got, want[i])) << i;
        }
    }
}

TEST_F(RoamtraceConvertTest, RmcOnlyReceiversGiveNoAltitudeInAnyOutput)
{
    // An RMC sentence has no altitude: GPX has no <ele>, KML positions no third coordinate
    // (on the ground, not at -1 m), and the log keeps its -1 marker of an unknown altitude.
    for (const char* name : { "meinberg-gps164", "magellan-ec10" }) {
        SCOPED_TRACE(name);
        const std::string log = "'" + roamtrace::testing::receiverLog(name).string() + "'";
        const std::size_t fixes = roamtrace::testing::expectedFixes(name).size();
        ASSERT_EQ(convert(log + " " + name + ".gpx").status, 0);
        const std::string gpx = readFile(path(std::string(name) + ".gpx"));
        EXPECT_EQ(gpx.find("<ele>"), std::string::npos);
        const Outcome babel = shell(std::string("gpsbabel -t -i gpx -f ") + name + ".gpx -o unicsv -F -");
        ASSERT_EQ(babel.status, 0) << babel.err;
        EXPECT_EQ(babel.out.rfind("No,Latitude,Longitude,Name,Symbol,Date,Time\n", 0), 0u) << babel.out;
        EXPECT_EQ(static_cast<std::size_t>(std::count(babel.out.begin(), babel.out.end(), '\n')), fixes + 1);

        ASSERT_EQ(convert("--color altitude " + log + " " + name + ".kml").status, 0);
        const std::string kml = readFile(path(std::string(name) + ".kml"));
        EXPECT_EQ(kml.find("-0001.0"), std::string::npos);
        EXPECT_EQ(shell(std::string("xmllint --noout ") + name + ".kml").status, 0);
        const Outcome kmlBabel = shell(std::string("gpsbabel -t -i kml -f ") + name + ".kml -o unicsv -F -");
        ASSERT_EQ(kmlBabel.status, 0) << kmlBabel.err;
        EXPECT_EQ(kmlBabel.out.rfind("No,Latitude,Longitude\n", 0), 0u) << kmlBabel.out;

        ASSERT_EQ(convert(log + " " + name + ".csv").status, 0);
        TrackRecord back;
        ASSERT_TRUE(readLogFile(path(std::string(name) + ".csv"), back, TrackRecord::OPTION_SEPARATETRACK));
        ASSERT_EQ(back.size(), fixes);
        for (std::size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back.pointAt(i).altSeaLevel, -1.0) << i;
    }
}

TEST_F(RoamtraceConvertTest, ARecordingIsDatedByItselfOrByTheDateGiven)
{
    const auto gga = [](const char* time, const char* lat) {
        return roamtrace::testing::nmea(
            "GPGGA," + std::string(time) + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    };
    // GGA alone across midnight: no date, none made up, said once.
    writeFile(path("undated.nmea"), gga("235959", "4807.038") + gga("000000", "4807.138") + gga("000001", "4807.238"));
    Outcome r = convert("undated.nmea undated.gpx");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
        "roamtrace-convert: 3 points of undated.nmea kept their position without a time: the recording "
        "gives no date (--date YYYY-MM-DD gives it one)\n");
    std::string gpx = readFile(path("undated.gpx"));
    EXPECT_EQ(gpx.find("<time>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("48.120633"), std::string::npos) << gpx;

    // The day of the first fix given: the next day from midnight on.
    r = convert("--date 2012-07-04 undated.nmea dated.gpx");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    gpx = readFile(path("dated.gpx"));
    EXPECT_NE(gpx.find("<time>2012-07-04T23:59:59"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<time>2012-07-05T00:00:01"), std::string::npos) << gpx;

    // A recording's own date wins, and is carried back to the fixes before it, across midnight.
    writeFile(path("late.nmea"),
        gga("235959", "4807.038") + gga("000000", "4807.138") +
            roamtrace::testing::nmea("GPZDA,000001,01,01,2010,00,00") + gga("000001", "4807.238"));
    r = convert("--date 2012-07-04 late.nmea late.gpx");
    ASSERT_EQ(r.status, 0) << r.err;
    gpx = readFile(path("late.gpx"));
    EXPECT_NE(gpx.find("<time>2009-12-31T23:59:59"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<time>2010-01-01T00:00:01"), std::string::npos) << gpx;

    for (const char* bad : { "2012-02-30", "2012-7-4", "04.07.2012", "2012-07-04x" }) {
        r = convert("--date " + std::string(bad) + " undated.nmea x.gpx");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err.rfind("roamtrace-convert: --date takes a day as YYYY-MM-DD\n", 0), 0U) << r.err;
    }
}

TEST_F(RoamtraceConvertTest, JunkFieldsDropTheirSentenceAndAreCounted)
{
    // A checksum that matches over a latitude "nan": no point, and said.
    std::string text;
    for (const char* t : { "120000", "120001", "120002" }) {
        const std::string lat = std::string(t) == "120001" ? "nan" : "4807.038";
        text += roamtrace::testing::nmea(
                    "GPGGA," + std::string(t) + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            roamtrace::testing::nmea("GPRMC," + std::string(t) + ",A,4807.038,N,01131.000,E,0.0,,140305,,");
    }
    writeFile(path("junk.nmea"), text);
    const Outcome r = convert("junk.nmea junk.gpx");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.err, "roamtrace-convert: Dropped 1 sentence of junk.nmea with a field that is no number or out of range\n");
    const std::string gpx = readFile(path("junk.gpx"));
    std::size_t points = 0;
    for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1))
        ++points;
    EXPECT_EQ(points, 2U) << gpx;
}

TEST_F(RoamtraceConvertTest, AnRmcOf1998KeepsItsPointWithoutItsTime)
{
    writeFile(path("1998.nmea"),
        roamtrace::testing::nmea("GPRMC,120000,A,4807.038,N,01131.000,E,0.0,,070898,,") +
            roamtrace::testing::nmea("GPRMC,120001,A,4807.138,N,01131.000,E,0.0,,070898,,"));
    const Outcome r = convert("1998.nmea 1998.gpx");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
        "roamtrace-convert: 2 points of 1998.nmea kept their position without their time, which lies "
        "outside the years 2000 to 2099\n");
    const std::string gpx = readFile(path("1998.gpx"));
    EXPECT_EQ(gpx.find("<time>2098"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("48.118967"), std::string::npos) << gpx;
}

TEST_F(RoamtraceConvertTest, AGpxTrackOf1998KeepsEveryPointWithoutItsTime)
{
    writeFile(path("1998.gpx"),
        "<?xml version='1.0'?>\n<gpx version='1.1'><trk><trkseg>\n"
        "<trkpt lat='46.1' lon='7.1'><ele>500</ele><time>1998-07-01T10:00:00Z</time></trkpt>\n"
        "<trkpt lat='46.2' lon='7.1'><ele>510</ele><time>1998-07-01T10:01:00Z</time></trkpt>\n"
        "<trkpt lat='46.3' lon='7.1'><ele>520</ele><time>1998-07-01T10:02:00Z</time></trkpt>\n"
        "</trkseg></trk></gpx>\n");
    const Outcome r = convert("1998.gpx 1998-out.gpx");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
        "roamtrace-convert: 3 points of 1998.gpx kept their position without their time, which lies "
        "outside the years 2000 to 2099\n");
    const std::string gpx = readFile(path("1998-out.gpx"));
    std::size_t points = 0;
    for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1))
        ++points;
    std::size_t waypoints = 0;
    for (std::size_t at = gpx.find("<wpt"); at != std::string::npos; at = gpx.find("<wpt", at + 1))
        ++waypoints;
    EXPECT_EQ(points + waypoints, 3U) << gpx;
    EXPECT_NE(gpx.find("46.300000"), std::string::npos);
}

TEST_F(RoamtraceConvertTest, KmlIsWellFormedAndGpsbabelReadsItsCoordinates)
{
    ASSERT_EQ(convert("--color altitude log.txt out.kml").status, 0);
    const Outcome lint = shell("xmllint --noout out.kml");
    EXPECT_EQ(lint.status, 0) << lint.err;
    const Outcome r = shell("gpsbabel -t -i kml -f out.kml -o unicsv -F -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Each segment is a line of its own: both of its ends come back.
    EXPECT_EQ(r.out,
        "No,Latitude,Longitude,Altitude\n"
        "1,48.858000,2.294500,35.0\n"
        "2,48.858100,2.294600,36.0\n"
        "3,48.858100,2.294600,36.0\n"
        "4,48.858200,2.294700,37.5\n"
        "5,-33.856800,-151.215300,-5.0\n"
        "6,-33.856900,-151.215400,-4.0\n");
}

} // namespace
} // namespace roamtrace::gpsutils
