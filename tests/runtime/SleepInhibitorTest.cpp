#include "runtime/SleepInhibitor.h"

#include "tests/support/PrivateLogind.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::vector<std::string> HELD = { "sleep RoamTrace Recording a GPS track block" };

// The mock logind closes its end when it sees the descriptor closed: waited for, not timed.
bool becomes(const roamtrace::testing::PrivateLogind& logind, const std::vector<std::string>& expected)
{
    for (int k = 0; k < 200; ++k) {
        if (logind.inhibitors() == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

TEST(SleepInhibitorTest, HeldFromAcquireUntilRelease)
{
    roamtrace::test::ScratchDir dir("logind");
    roamtrace::testing::PrivateLogind logind(dir.path());
    ASSERT_TRUE(logind.answers());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(logind.address()));
    {
        ivu::SleepInhibitor inhibitor;
        ASSERT_TRUE(inhibitor.acquire()) << inhibitor.problem().toStdString();
        EXPECT_TRUE(inhibitor.isHeld());
        EXPECT_EQ(inhibitor.mode(), QStringLiteral("block"));
        EXPECT_TRUE(inhibitor.acquire()); // held once, not twice
        EXPECT_TRUE(becomes(logind, HELD));
        inhibitor.release();
        EXPECT_FALSE(inhibitor.isHeld());
        EXPECT_TRUE(becomes(logind, {}));
        ASSERT_TRUE(inhibitor.acquire());
        EXPECT_TRUE(becomes(logind, HELD));
    }
    // Gone with its owner.
    EXPECT_TRUE(becomes(logind, {}));
}

TEST(SleepInhibitorTest, WithoutLogindItSaysOnceThatTheDeviceMaySleep)
{
    roamtrace::test::ScratchDir dir("nologind");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + (dir / "none").string()));
    ivu::SleepInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.acquire());
    EXPECT_TRUE(inhibitor.isNewProblem());
    EXPECT_TRUE(inhibitor.problem().startsWith(QStringLiteral("The device may sleep during a recording")))
        << inhibitor.problem().toStdString();
    EXPECT_FALSE(inhibitor.acquire());
    EXPECT_FALSE(inhibitor.isNewProblem());
    EXPECT_FALSE(inhibitor.isHeld());
}

} // namespace
