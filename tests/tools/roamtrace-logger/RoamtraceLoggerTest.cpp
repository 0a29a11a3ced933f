#include "tests/support/CommandRun.h"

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
    void SetUp() override
    {
        dir = fs::path(ROAMTRACE_BINARY_DIR) / "test-roamtrace-logger"
            / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    // Runs the logger with ROAMTRACE_HOME in the scratch folder; stdout and stderr kept apart.
    LoggerRun run(const std::string& args)
    {
        return roamtrace::testing::runCommand(
            "ROAMTRACE_HOME='" + (dir / "home").string() + "' '" + ROAMTRACE_LOGGER + "' " + args, dir);
    }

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

double seconds(const std::string& hhmmss)
{
    const double t = std::stod(hhmmss);
    const int whole = static_cast<int>(t);
    return (whole / 10000) * 3600.0 + (whole / 100 % 100) * 60.0 + whole % 100 + (t - whole);
}

TEST_F(RoamtraceLoggerTest, RealReceiverLogsGiveTheExpectedFixes)
{
    const char* logs[] = {"bu353s4", "mt3339", "garmin-10x", "ublox-neo-m9n-nmea", "magellan-ec10", "firefly-II"};
    for (const char* name : logs) {
        SCOPED_TRACE(name);
        const fs::path nmea = fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea";
        const LoggerRun r = run("--replay '" + (nmea / (std::string(name) + ".log")).string() + "' --fast --fixes --min-distance 0 --log '"
                          + (dir / "log.txt").string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto got = csv(r.out);
        const auto want = csv(fileText(nmea / (std::string(name) + ".expected.csv")));
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(got[i].size(), 7U);
            ASSERT_EQ(want[i].size(), 7U);
            EXPECT_EQ(got[i][6], want[i][6]); // date
            EXPECT_NEAR(seconds(got[i][0]), seconds(want[i][0]), 0.006);
            EXPECT_NEAR(std::stod(got[i][1]), std::stod(want[i][1]), 2e-6);
            EXPECT_NEAR(std::stod(got[i][2]), std::stod(want[i][2]), 2e-6);
            EXPECT_NEAR(std::stod(got[i][3]), std::stod(want[i][3]), 0.05);
            EXPECT_NEAR(std::stod(got[i][4]), std::stod(want[i][4]), 0.02);
            if (!want[i][5].empty()) { // an empty course is read as 0
                EXPECT_NEAR(std::stod(got[i][5]), std::stod(want[i][5]), 0.05);
            }
        }
        // Every fix of the replay became one track line of the log (minimum distance 0 keeps
        // all but fixes at the very same place).
        if (!want.empty()) {
            const std::string log = fileText(dir / "log.txt");
            EXPECT_GT(log.size(), 0U);
            EXPECT_EQ(log.size() % 145, 0U);
        }
        fs::remove(dir / "log.txt");
    }
}

TEST_F(RoamtraceLoggerTest, StatusChangesGoToStderr)
{
    const LoggerRun r = run("--replay '" + (fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "garmin-10x.log").string()
                      + "' --fast --log '" + (dir / "log.txt").string() + "'");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("GPS: fix\n", 0), 0U) << r.err;
    EXPECT_NE(r.err.find("GPS: no fix\n"), std::string::npos);
    EXPECT_TRUE(r.err.ends_with("GPS: not connected\n")) << r.err;
}

TEST_F(RoamtraceLoggerTest, DefaultLogInTheProgramDirectoryStartsANewTrack)
{
    const std::string replay = "--replay '" + (fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / "bu353s4.log").string() + "' --fast";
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
    const std::string replay = "--replay '" + (fs::path(ROAMTRACE_SHARED_DIR) / "nmea" / "bu353s4.log").string()
                             + "' --fast --log '" + (dir / "log.txt").string() + "'";
    const fs::path settings = dir / "home" / "roamtrace.ini";
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* warning;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, "not a regular file"},
        {"a directory", [&] { fs::create_directories(settings); }, "not a regular file"},
        {"a bad line", [&] { std::ofstream(settings) << "GPS={name=/dev/ttyUSB0,rate=x}\n"; },
         "line 1 \"GPS={name=/dev/ttyUSB0,rate=x}\""},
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
        {"--bogus", 1, "usage:"},
        {"--baud 1234", 1, "usage:"},
        {"--baud", 1, "usage:"},
        {"--min-distance -1", 1, "usage:"},
        {"--min-distance ten", 1, "usage:"},
        {"--fast", 1, "usage:"},
        {"--replay '" + (dir / "missing.log").string() + "' --fast --log '" + (dir / "l.txt").string() + "'", 2,
         "cannot read the replay file"},
        {"--replay '" + nmea + "' --fast --log '" + (dir / "no" / "such" / "dir.txt").string() + "'", 2,
         "cannot open the log"},
    };
    for (const Case& c : cases) {
        const LoggerRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

} // namespace
