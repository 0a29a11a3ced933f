#include "tests/support/CommandRun.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/MockModemManager.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using roamtrace::testing::MockModemManager;

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Starts a shell command line (which execs the program) as a child of this process.
pid_t start(const std::string& command)
{
    const std::string line = "exec " + command;
    char sh[] = "/bin/sh";
    char c[] = "-c";
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    char* argv[] = { sh, c, text.data(), nullptr };
    pid_t pid = -1;
    if (::posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

// A Linux phone's modem read through ModemManager: the logger records the fixes of the modem's
// log, and once it is stopped (SIGTERM, as a session's end does) the modem is as it was.
TEST(ModemLoggerTest, RecordsTheModemsFixesAndRestoresItsSettings)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    const MockModemManager mm(
        dir, "\"nmea\": \"" + roamtrace::testing::nmeaFixture("quectel-eg25-g.log").string() + "\"");
    ASSERT_EQ(mm.settings(), "enabled=1 signals=false rate=30");
    const std::vector<roamtrace::testing::Fix> want = roamtrace::testing::expectedFixes("quectel-eg25-g");
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    const pid_t logger = start("env DBUS_SYSTEM_BUS_ADDRESS='" + mm.address() + "' ROAMTRACE_HOME='" +
        (dir / "home").string() + "' '" + ROAMTRACE_LOGGER + "' --port modem:// --fixes --min-distance 0 --log '" +
        (dir / "log.txt").string() + "' >'" + out.string() + "' 2>'" + err.string() + "' </dev/null");
    ASSERT_GT(logger, 0);
    EXPECT_TRUE(mm.waitFor("fed"));
    EXPECT_TRUE(
        MockModemManager::waitUntil([&] { return linesOf(roamtrace::testing::fileText(out)).size() >= want.size(); }));
    EXPECT_EQ(mm.settings(), "enabled=7 signals=true rate=1");
    ::kill(logger, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(logger, &status, 0), logger);
    const std::string said = roamtrace::testing::fileText(err);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("GPS: fix\n"), std::string::npos) << said;

    const std::vector<std::string> got = linesOf(roamtrace::testing::fileText(out));
    ASSERT_EQ(got.size(), want.size()) << said;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        const roamtrace::testing::Fix fix = roamtrace::testing::fixFromCsv(got[i]);
        EXPECT_TRUE(roamtrace::testing::agrees(fix, want[i]));
        EXPECT_TRUE(roamtrace::testing::knowsTheSame(fix, want[i]));
    }
    EXPECT_EQ(roamtrace::testing::fileText(dir / "log.txt").size(), want.size() * 145U);
    EXPECT_EQ(mm.settings(), "enabled=1 signals=false rate=30");
}

// Without ModemManager the logger says so, goes on trying, and ends in failure when stopped.
TEST(ModemLoggerTest, SaysThatModemManagerIsNotRunning)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    const MockModemManager bus(dir, "", false);
    const fs::path err = dir / "stderr.txt";
    const pid_t logger = start("env DBUS_SYSTEM_BUS_ADDRESS='" + bus.address() + "' ROAMTRACE_HOME='" +
        (dir / "home").string() + "' '" + ROAMTRACE_LOGGER + "' --port modem://2 --log '" + (dir / "log.txt").string() +
        "' >/dev/null 2>'" + err.string() + "' </dev/null");
    ASSERT_GT(logger, 0);
    const std::string words = "roamtrace-logger: GPS port: modem://2: ModemManager is not running";
    EXPECT_TRUE(MockModemManager::waitUntil(
        [&] { return roamtrace::testing::fileText(err).find(words) != std::string::npos; }));
    ::kill(logger, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(logger, &status, 0), logger);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << roamtrace::testing::fileText(err);
    EXPECT_NE(roamtrace::testing::fileText(err).find("no data came from the port modem://2"), std::string::npos);
}

} // namespace
