#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"
#include "tests/support/CommandRun.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/ReceiverLogs.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/RouteNmea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using LoggerRun = roamtrace::testing::CommandRun;
using roamtrace::testing::fileText;

class RoamtraceLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { dir = scratch.path(); }

    // Runs the logger with ROAMTRACE_HOME in the scratch folder; stdout and stderr kept apart.
    // A prefix such as "timeout -s INT 1" stops a live run.
    // The notice that the device may sleep, which every run without logind gives first, is left
    // out of stderr (LoggerSleepTest checks it).
    LoggerRun run(const std::string& args, const std::string& prefix = "")
    {
        LoggerRun r = roamtrace::testing::runCommand(
            "ROAMTRACE_HOME='" + (dir / "home").string() + "' " + prefix + " '" + ROAMTRACE_LOGGER + "' " + args, dir);
        if (r.err.starts_with("roamtrace-logger: the device may sleep during a recording")) {
            r.err.erase(0, r.err.find('\n') + 1);
        }
        return r;
    }

    roamtrace::test::ScratchDir scratch;
    fs::path dir;
};

std::vector<std::vector<std::string>> csv(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream l(line);
        std::string f;
        while (std::getline(l, f, ',')) {
            fields.push_back(f);
        }
        if (!line.empty() && line.back() == ',') {
            fields.emplace_back();
        }
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(RoamtraceLoggerTest, RealReceiverLogsGiveTheExpectedFixes)
{
    for (const char* name : roamtrace::testing::RECEIVER_LOGS) {
        SCOPED_TRACE(name);
        const fs::path nmea = fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea";
        const LoggerRun r = run("--replay '" + (nmea / (std::string(name) + ".log")).string() +
            "' --fast --fixes --min-distance 0 --log '" + (dir / "log.txt").string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto got = csv(r.out);
        const std::vector<roamtrace::testing::Fix> want = roamtrace::testing::expectedFixes(name);
        ASSERT_EQ(got.size(), want.size());
        std::istringstream lines(r.out);
        std::string line;
        for (std::size_t i = 0; i < got.size() && std::getline(lines, line); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(got[i].size(), 7U);
            // Dated by the recording alone, the fixes before its first date too. Altitude, speed
            // and course: empty when the receiver did not send them.
            const roamtrace::testing::Fix fix = roamtrace::testing::fixFromCsv(line);
            EXPECT_TRUE(roamtrace::testing::agrees(fix, want[i]));
            EXPECT_TRUE(roamtrace::testing::knowsTheSame(fix, want[i]));
        }
        // Every fix of the replay became one track line of the log: a minimum distance of 0
        // keeps the first fix and those at the very same place too.
        if (!want.empty()) {
            const std::string log = fileText(dir / "log.txt");
            EXPECT_EQ(log.size(), want.size() * 145U);
        }
        fs::remove(dir / "log.txt");
    }
}

// The demo outing climbs from 1034.0 m to its top at 1094.2 m and comes down again. The log's
// climb and descent columns never go back, the climb is whole at the top, and the statistics
// of the log say what its last line says (to the log's tenth of a metre).
TEST_F(RoamtraceLoggerTest, DemoClimbOnlyGrowsAndItsStatisticsAgree)
{
    const fs::path log = dir / "demo.txt";
    const LoggerRun r = run("--replay '" + (fs::path(ROAMTRACE_SOURCE_DIR) / "samples" / "demo-outing.nmea").string() +
        "' --fast --log '" + log.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv(fileText(log));
    ASSERT_GT(rows.size(), 10U);
    double climb = 0.0;
    double descent = 0.0;
    double top = -1e9;
    double climbAtTop = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 16U) << i;
        const double alt = std::stod(rows[i][2]);
        const double up = std::stod(rows[i][13]);
        const double down = std::stod(rows[i][14]);
        EXPECT_GE(up, climb) << "climb went back at line " << i + 1;
        EXPECT_GE(down, descent) << "descent went back at line " << i + 1;
        climb = up;
        descent = down;
        if (alt > top) {
            top = alt;
            climbAtTop = up;
        }
    }
    EXPECT_NEAR(climbAtTop, top - std::stod(rows[0][2]), 0.051); // the way up has no dip of 10 m
    EXPECT_EQ(climb, climbAtTop);

    const LoggerRun stats = roamtrace::testing::runCommand(
        std::string("'") + ROAMTRACE_CONVERT + "' --stats --json '" + log.string() + "'", dir);
    ASSERT_EQ(stats.status, 0) << stats.err;
    const auto figure = [&](const std::string& key) {
        const std::size_t at = stats.out.rfind("\"" + key + "\":");
        return at == std::string::npos ? -1.0 : std::stod(stats.out.substr(at + key.size() + 3));
    };
    EXPECT_NEAR(figure("climb_m"), climb, 0.051) << stats.out;
    EXPECT_NEAR(figure("descent_m"), descent, 0.051) << stats.out;
}

TEST_F(RoamtraceLoggerTest, AReplayIsDatedByTheRecordingAlone)
{
    using roamtrace::testing::nmea;
    struct Case {
        const char* name;
        std::string text;
        std::size_t fixes;
        std::string firstDate; // of the first fix; every other fix has the date of the last
        std::string lastDate;
    };
    // 500 GGA before midnight, 100 after it, then the one ZDA of the recording.
    std::string lateZda;
    for (int s = 0; s < 600; ++s) {
        const int t = (86400 - 500 + s) % 86400;
        char b[96];
        std::snprintf(b, sizeof b, "GPGGA,%02d%02d%02d,4807.%03d,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", t / 3600,
            t / 60 % 60, t % 60, s % 1000);
        lateZda += nmea(b);
    }
    lateZda += nmea("GPZDA,000140,02,01,2010,00,00");
    const Case cases[] = {
        { "one ZDA at the end", lateZda, 600, "010110", "020110" },
        { "no date at all",
            nmea("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                nmea("GPGGA,120001,4807.138,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
            2, "", "" },
        { "a lone RMC", nmea("GPRMC,120000,A,4807.038,N,01131.000,E,010.0,,140305,,"), 1, "140305", "140305" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "recording.nmea";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
        const LoggerRun r = run("--replay '" + file.string() + "' --fast --fixes --min-distance 0 --log '" +
            (dir / "log.txt").string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto got = csv(r.out);
        ASSERT_EQ(got.size(), c.fixes);
        EXPECT_EQ(got.front().at(6), c.firstDate);
        EXPECT_EQ(got.back().at(6), c.lastDate);
        fs::remove(dir / "log.txt");
    }
}

TEST_F(RoamtraceLoggerTest, StatusChangesGoToStderr)
{
    const LoggerRun r = run("--replay '" +
        (fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "garmin-10x.log").string() +
        "' --fast --log '" + (dir / "log.txt").string() + "'");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Heard, but no fix yet; then the fix.
    EXPECT_EQ(r.err.rfind("GPS: no fix\nGPS: fix\n", 0), 0U) << r.err;
    EXPECT_TRUE(r.err.ends_with("GPS: not connected\n")) << r.err;
}

TEST_F(RoamtraceLoggerTest, PortsThatCannotBeReadSayWhyOnce)
{
    const fs::path file = dir / "recording.nmea";
    std::ofstream(file) << "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    struct Case {
        std::string port;
        std::string reason;
    };
    const Case cases[] = {
        { "/dev/null", "/dev/null: end of data (device hung up)" }, // was a busy loop
        { file.string(), file.string() + ": not a serial device (use --replay for a recording)" }, // was re-read
        { (dir / "missing").string(), (dir / "missing").string() + ": no such device" },
        { dir.string(), dir.string() + ": not a serial device (use --replay for a recording)" },
    };
    for (const Case& c : cases) {
        // Two seconds hold the first attempt and one retry: the reason is said once.
        const LoggerRun r =
            run("--port '" + c.port + "' --log '" + (dir / "log.txt").string() + "'", "timeout -s INT 2.5");
        // Then, at the end, that the port never delivered (the run failed).
        EXPECT_EQ(r.err,
            "roamtrace-logger: GPS port: " + c.reason + "\nroamtrace-logger: no data came from the port " + c.port +
                "\n")
            << c.port;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(RoamtraceLoggerTest, DefaultLogInTheProgramDirectoryStartsANewTrack)
{
    const std::string replay = "--replay '" +
        (fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "bu353s4.log").string() + "' --fast";
    ASSERT_EQ(run(replay).status, 0);
    ASSERT_EQ(run(replay).status, 0);
    const std::string log = fileText(dir / "home" / "tmp.txt");
    ASSERT_FALSE(log.empty());
    // Two runs, two recordings: two lines whose duration field is 0.
    int starts = 0;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.size(), 144U);
        starts += line.ends_with(", 00000") ? 1 : 0;
    }
    EXPECT_EQ(starts, 2);
}

TEST_F(RoamtraceLoggerTest, SettingsThatAreNoFileOrHoldABadLineAreNamedAndLeftAlone)
{
    const std::string replay = "--replay '" +
        (fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "bu353s4.log").string() + "' --fast --log '" +
        (dir / "log.txt").string() + "'";
    const fs::path settings = dir / "home" / "roamtrace.ini";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* warning;
    };
    const Case cases[] = {
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, "not a regular file" },
        { "a directory", [&] { fs::create_directories(settings); }, "not a regular file" },
        { "a bad line", [&] { std::ofstream(settings) << "GPS={name=/dev/ttyUSB0,rate=x}\n"; },
            "line 1: \"GPS={name=/dev/ttyUSB0,rate=x}\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "home");
        fs::create_directories(dir / "home");
        c.make();
        const fs::file_type type = fs::symlink_status(settings).type();
        // A reader that blocked on the FIFO would be ended by timeout, with another status.
        const LoggerRun r = roamtrace::testing::runCommand(
            "ROAMTRACE_HOME='" + (dir / "home").string() + "' timeout 60 '" + ROAMTRACE_LOGGER + "' " + replay, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("roamtrace-logger: " + settings.string() + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        EXPECT_EQ(fs::symlink_status(settings).type(), type);
    }
}

TEST_F(RoamtraceLoggerTest, BadArgumentsAndUnreadableFiles)
{
    const std::string nmea = (fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "bu353s4.log").string();
    struct Case {
        std::string args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { "--bogus", 2, "roamtrace-logger: unknown option --bogus\nUsage:" },
        { "stray", 2, "unexpected argument stray" },
        { "--baud 1234", 2, "Usage:" },
        { "--baud", 2, "Usage:" },
        { "--min-distance -1", 2, "Usage:" },
        { "--min-distance ten", 2, "Usage:" },
        { "--fast", 2, "Usage:" },
        { "--log ''", 2, "a file or port name is empty" },
        { "--fixes --log -", 2, "both write to standard output" },
        { "--replay '" + nmea + "' --capture --log '" + (dir / "l.txt").string() + "'", 2,
            "roamtrace-logger: --capture saves what a port sends; a replay is read from a file and is not "
            "captured\nUsage:" },
        { "--replay '" + (dir / "missing.log").string() + "' --fast --log '" + (dir / "l.txt").string() + "'", 1,
            "cannot read the replay file" },
        { "--replay '" + nmea + "' --fast --log '" + (dir / "no" / "such" / "dir.txt").string() + "'", 1,
            "cannot open the log" },
        { "--replay '" + std::string(ROAMTRACE_SOURCE_DIR) + "/res/SatGPS.png' --fast --log '" +
                (dir / "l.txt").string() + "'",
            1, "SatGPS.png: not an NMEA recording nor a capture file: it looks like a PNG image\n" },
    };
    for (const Case& c : cases) {
        const LoggerRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

// A receiver walking north, 100 m between fixes, as an NMEA text replay.
fs::path walkNorth(const fs::path& dir, int fixes)
{
    const fs::path file = dir / "walk.nmea";
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < fixes; ++i) {
        char t[16];
        char lat[16];
        std::snprintf(t, sizeof t, "12%02d%02d", i / 60 % 60, i % 60);
        std::snprintf(lat, sizeof lat, "%09.4f", 4800.0 + i * 0.054);
        out << roamtrace::testing::nmea(
                   std::string("GPGGA,") + t + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
            << roamtrace::testing::nmea(
                   std::string("GPRMC,") + t + ",A," + lat + ",N,01131.000,E,022.4,000.0,140305,,");
    }
    return file;
}

TEST_F(RoamtraceLoggerTest, FullLogIsReportedOnceKeepsWholeLinesAndFails)
{
    const fs::path replay = walkNorth(dir, 100);
    const fs::path log = dir / "log.txt";
    // "ulimit -f": the log may not grow past 2000 bytes, 13 lines and part of a fourteenth.
    const LoggerRun r =
        run("--replay '" + replay.string() + "' --fast --log '" + log.string() + "'", "prlimit --fsize=2000");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(fileText(log).size(), 13U * 145U);
    const std::string failed =
        "roamtrace-logger: the log " + log.string() + ": cannot write: File too large (later points are still tried)\n";
    EXPECT_EQ(r.err.find(failed), r.err.rfind(failed)) << "once per episode:\n" << r.err;
    EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("could not be written completely"), std::string::npos) << r.err;
    roamtrace::gpsutils::TrackRecord read;
    EXPECT_TRUE(roamtrace::gpsutils::readLogFile(log, read, 1));
    EXPECT_EQ(read.size(), 13U);
}

TEST_F(RoamtraceLoggerTest, TornLastLineIsCutAndTheNextRecordingStartsWhole)
{
    const fs::path replay = walkNorth(dir, 10);
    const fs::path log = dir / "log.txt";
    ASSERT_EQ(run("--replay '" + replay.string() + "' --fast --log '" + log.string() + "'").status, 0);
    const std::string first = fileText(log);
    ASSERT_EQ(first.size(), 10U * 145U);
    for (const std::size_t tornLength : { 1U, 70U, 143U }) {
        SCOPED_TRACE(tornLength);
        std::ofstream(log, std::ios::binary | std::ios::trunc) << first << first.substr(145, tornLength);
        const LoggerRun r = run("--replay '" + replay.string() + "' --fast --log '" + log.string() + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("roamtrace-logger: the log " + log.string() +
                      ": its last line had no line feed (cut while written): " + std::to_string(tornLength) +
                      " bytes removed\n"),
            std::string::npos)
            << r.err;
        const std::string after = fileText(log);
        ASSERT_EQ(after.size(), 20U * 145U);
        EXPECT_EQ(after.substr(0, first.size()), first);
        EXPECT_EQ(after.substr(first.size()), first); // the same walk again, from its start
    }
    // A whole last line without its line feed, as an editor leaves it, is kept.
    std::ofstream(log, std::ios::binary | std::ios::trunc) << first.substr(0, first.size() - 1);
    const LoggerRun r = run("--replay '" + replay.string() + "' --fast --log '" + log.string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("roamtrace-logger: the log " + log.string() +
                  ": its last line had no line feed but was whole: line feed added, line kept\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(fileText(log), first + first);
}

TEST_F(RoamtraceLoggerTest, HelpVersionAndStandardStreams)
{
    for (const char* help : { "--help", "-h" }) {
        const LoggerRun r = run(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("Usage: roamtrace-logger", 0), 0U) << r.out;
        EXPECT_NE(r.out.find("Exit status:"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    const LoggerRun v = run("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind(std::string("roamtrace-logger (RoamTrace) ") + ROAMTRACE_PROJECT_VERSION + "\n", 0), 0U)
        << v.out;

    // A recording piped in, the track log piped out: one line per fix.
    const fs::path nmea = fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "mt3339.log";
    const LoggerRun piped = roamtrace::testing::runCommand("(ROAMTRACE_HOME='" + (dir / "home").string() + "' '" +
            ROAMTRACE_LOGGER + "' --replay - --fast --min-distance 0 --log - <'" + nmea.string() + "')",
        dir);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.size(), 30U * 145U) << piped.out;
    EXPECT_FALSE(fs::exists(dir / "home" / "tmp.txt"));
}

} // namespace

namespace {

TEST_F(RoamtraceLoggerTest, AReplayNamesTheTrackLogLinesItLeavesOut)
{
    const fs::path walk = walkNorth(dir, 20);
    const fs::path first = dir / "first.txt";
    ASSERT_EQ(run("--replay '" + walk.string() + "' --fast --min-distance 0 --log '" + first.string() + "'").status, 0);
    // Three lines of a track log, a receiver's recording appended: replayed as the recording.
    const fs::path mixed = dir / "mixed.txt";
    std::ofstream(mixed, std::ios::binary) << fileText(first).substr(0, 3 * 145) << fileText(walk);
    const fs::path log = dir / "log.txt";
    const LoggerRun r = run("--replay '" + mixed.string() + "' --fast --min-distance 0 --log '" + log.string() + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("roamtrace-logger: " + mixed.string() +
                  ": lines 1 to 3 left out: track log lines, which a replay of NMEA does not hold\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(fileText(log), fileText(first));
}

TEST_F(RoamtraceLoggerTest, AReplayWhoseSentencesComeAfterALongHeaderIsReplayed)
{
    const fs::path walk = walkNorth(dir, 20);
    const fs::path first = dir / "first.txt";
    ASSERT_EQ(run("--replay '" + walk.string() + "' --fast --min-distance 0 --log '" + first.string() + "'").status, 0);
    std::string comments;
    while (comments.size() < 66 * 1024) {
        comments += "# receiver on the bench, warming up\n";
    }
    std::string binary;
    for (std::size_t i = 0; binary.size() < 70 * 1024; ++i) {
        binary += static_cast<char>(i * 37 % 251 == '$' ? 1 : i * 37 % 251);
    }
    for (const std::string& header : { comments, binary }) {
        const fs::path replay = dir / "late.nmea";
        std::ofstream(replay, std::ios::binary | std::ios::trunc) << header << fileText(walk);
        const fs::path log = dir / "log.txt";
        fs::remove(log);
        const LoggerRun r =
            run("--replay '" + replay.string() + "' --fast --min-distance 0 --log '" + log.string() + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fileText(log), fileText(first));
    }
}

// Three minutes without a fix half-way along the demo outing: the log holds two tracks, the
// second starting with nothing counted, so that the way and the time across the silence are
// neither drawn nor counted as moving.
TEST_F(RoamtraceLoggerTest, ASilenceOfThreeMinutesStartsASecondTrack)
{
    const std::vector<roamtrace::testing::WalkFix> walk =
        roamtrace::testing::walk(roamtrace::testing::demoOutingRoute(), 4.5);
    const std::size_t half = walk.size() / 2;
    const fs::path replay = dir / "silence.nmea";
    roamtrace::testing::writeText(replay, roamtrace::testing::walkNmea(walk, half, 180));
    const fs::path log = dir / "log.txt";
    const LoggerRun r = run("--replay '" + replay.string() + "' --fast --min-distance 0 --log '" + log.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    roamtrace::gpsutils::TrackRecord read;
    ASSERT_TRUE(roamtrace::gpsutils::readLogFile(log, read, roamtrace::gpsutils::TrackRecord::OPTION_SEPARATETRACK));
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read.pointAt(i).asTrackPoint()->durationHere == 0.0) {
            starts.push_back(i);
        }
    }
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1], half + 1);
    // The first track ends at the last fix before the silence; the second counts from its start.
    const auto& last = *read.pointAt(half).asTrackPoint();
    EXPECT_NEAR(last.durationHere, static_cast<double>(half), 0.01);
    const auto& end = *read.pointAt(read.size() - 1).asTrackPoint();
    EXPECT_NEAR(end.durationHere, static_cast<double>(read.size() - half - 2), 0.01);
}

} // namespace
