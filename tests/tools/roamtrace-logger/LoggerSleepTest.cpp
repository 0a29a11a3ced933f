#include "tests/support/CommandRun.h"
#include "tests/support/PrivateLogind.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A live replay of the demo outing (a chunk a second) for 4 s: logind holds the logger's
// "sleep" inhibitor while it records, and none once it has ended.
TEST(LoggerSleepTest, RecordingHoldsASleepInhibitorUntilTheEnd)
{
    roamtrace::test::ScratchDir dir("logger-logind");
    roamtrace::testing::PrivateLogind logind(dir.path());
    ASSERT_TRUE(logind.answers());
    roamtrace::testing::CommandRun run;
    std::thread logger([&] {
        run = roamtrace::testing::runCommand("ROAMTRACE_HOME='" + (dir / "home").string() +
                "' DBUS_SYSTEM_BUS_ADDRESS='" + logind.address() + "' timeout --preserve-status -s INT 4 '" +
                ROAMTRACE_LOGGER + "' --replay '" +
                (fs::path(ROAMTRACE_SOURCE_DIR) / "samples" / "demo-outing.nmea").string() + "' --log '" +
                (dir / "log.txt").string() + "'",
            dir.path());
    });
    const std::vector<std::string> held = { "sleep RoamTrace Recording a GPS track block" };
    bool seen = false;
    for (int k = 0; k < 150 && !seen; ++k) {
        seen = logind.inhibitors() == held;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    logger.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("may sleep"), std::string::npos) << run.err;
    EXPECT_TRUE(logind.inhibitors().empty());
}

TEST(LoggerSleepTest, WithoutLogindTheLoggerSaysOnceThatTheDeviceMaySleep)
{
    roamtrace::test::ScratchDir dir("logger-nologind");
    const roamtrace::testing::CommandRun run =
        roamtrace::testing::runCommand("ROAMTRACE_HOME='" + (dir / "home").string() +
                "' DBUS_SYSTEM_BUS_ADDRESS='unix:path=" + (dir / "none").string() + "' '" + ROAMTRACE_LOGGER +
                "' --fast --replay '" + (fs::path(ROAMTRACE_SOURCE_DIR) / "samples" / "demo-outing.nmea").string() +
                "' --log '" + (dir / "log.txt").string() + "'",
            dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t first = run.err.find("the device may sleep during a recording");
    EXPECT_NE(first, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("may sleep", first + 20), std::string::npos) << run.err;
    EXPECT_GT(fs::file_size(dir / "log.txt"), 1000u);
}

} // namespace
