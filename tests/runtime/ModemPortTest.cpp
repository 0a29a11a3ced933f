#include "runtime/ModemPort.h"

#include "RuntimeTestApp.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/MockModemManager.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

using roamtrace::gpsutils::ReceiverEvent;
using roamtrace::gpsutils::SerialGPSConnection;
using roamtrace::gpsutils::SerialPortOptions;
using roamtrace::testing::MockModemManager;

// The settings the mock modem has before a client: 3GPP location only, no signals, 30 s.
constexpr const char* UNTOUCHED = "enabled=1 signals=false rate=30";

class FixCollector : public roamtrace::gpsutils::ReceiverListener {
public:
    void onEvent(const ReceiverEvent& e) override
    {
        if (e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK) {
            std::lock_guard lock(myMutex);
            myFixes.push_back(e.point);
        }
    }
    std::vector<roamtrace::gpsutils::MeasuredPoint> fixes() const
    {
        std::lock_guard lock(myMutex);
        return myFixes;
    }

private:
    mutable std::mutex myMutex;
    std::vector<roamtrace::gpsutils::MeasuredPoint> myFixes;
};

roamtrace::testing::Fix asFix(const roamtrace::gpsutils::MeasuredPoint& p)
{
    char line[160];
    std::snprintf(line, sizeof line, "%.3f,%.9f,%.9f,%s,%s,%s,%s", p.time, p.lat, p.lon,
        p.altSeaLevel == -1 ? "" : std::to_string(p.altSeaLevel).c_str(),
        p.speed == -1 ? "" : std::to_string(p.speed).c_str(), p.heading == -1 ? "" : std::to_string(p.heading).c_str(),
        roamtrace::testing::dateText(p.date).c_str());
    return roamtrace::testing::fixFromCsv(line);
}

SerialPortOptions modemOptions(const std::string& name)
{
    SerialPortOptions o;
    o.name = name;
    return o;
}

// The Quectel modem of a Linux phone, its log given out as ModemManager's Location signals:
// the connection records the fixes of the log, and the modem is as before once it closes.
TEST(ModemPortTest, RecordsTheModemsFixesAndRestoresItsSettings)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir scratch;
    const MockModemManager mm(
        scratch.path(), "\"nmea\": \"" + roamtrace::testing::nmeaFixture("quectel-eg25-g.log").string() + "\"");
    ASSERT_EQ(mm.settings(), UNTOUCHED);
    FixCollector collector;
    std::vector<std::string> said;
    std::mutex saidMutex;
    SerialGPSConnection::Environment environment;
    environment.errorReport = [&](const std::string& m, const std::string& e) {
        std::lock_guard lock(saidMutex);
        said.push_back(m + ": " + e);
    };
    const std::vector<roamtrace::testing::Fix> want = roamtrace::testing::expectedFixes("quectel-eg25-g");
    {
        SerialGPSConnection gps(modemOptions("modem://"), &collector,
            std::make_unique<ivu::ModemPort>("modem://", QString::fromStdString(mm.address())), environment);
        SerialGPSConnection::Timings timings;
        timings.silenceMs = 300; // the last chunk is decoded once the modem falls silent
        gps.setTimings(timings);
        gps.startReading();
        // GPS-NMEA and GPS-RAW (this modem has it) beside the 3GPP source, signals, 1 s.
        EXPECT_TRUE(mm.waitForSettings("enabled=7 signals=true rate=1")) << mm.settings();
        EXPECT_TRUE(mm.waitFor("fed"));
        EXPECT_TRUE(MockModemManager::waitUntil([&] { return collector.fixes().size() >= want.size(); }));
        gps.close();
        EXPECT_EQ(mm.settings(), UNTOUCHED);
    }
    const auto got = collector.fixes();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(roamtrace::testing::agrees(asFix(got[i]), want[i]));
    }
    EXPECT_TRUE(said.empty()) << said.front();
}

TEST(ModemPortTest, EnablesGpsRawOnlyWhereTheModemHasIt)
{
    runtimeTestApp();
    struct Case {
        const char* parameters;
        const char* opened; // the settings while the port is open
        const char* before;
    };
    const Case cases[] = {
        { "\"capabilities\": 7", "enabled=7 signals=true rate=1", UNTOUCHED },
        { "\"capabilities\": 5", "enabled=5 signals=true rate=1", UNTOUCHED },
        { "\"capabilities\": 4, \"enabled\": 0, \"rate\": 1", "enabled=4 signals=true rate=1",
            "enabled=0 signals=false rate=1" },
        { "\"enabled\": 5, \"signals\": true, \"rate\": 0", "enabled=7 signals=true rate=1",
            "enabled=5 signals=true rate=0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const roamtrace::test::ScratchDir scratch;
        const MockModemManager mm(scratch.path(), c.parameters);
        ivu::ModemPort port("modem://0", QString::fromStdString(mm.address()));
        std::string error;
        ASSERT_TRUE(port.open(error)) << error;
        EXPECT_EQ(mm.settings(), c.opened);
        port.close();
        EXPECT_EQ(mm.settings(), c.before);
    }
}

// Every reason a modem cannot be read is said in words; nothing of the modem is changed.
TEST(ModemPortTest, SaysWhyTheModemCannotBeRead)
{
    runtimeTestApp();
    struct Case {
        const char* name;
        const char* parameters;
        bool withManager;
        const char* said;
    };
    const Case cases[] = {
        { "modem://", "", false, "modem://: ModemManager is not running" },
        { "modem://", "\"modems\": []", true, "modem://: ModemManager finds no modem" },
        { "modem://1", "\"modems\": [0, 3]", true, "modem://1: ModemManager has no modem 1 (it has 0, 3)" },
        { "modem://", "\"state\": 2", true, "modem://: the modem is locked: enter the SIM PIN" },
        { "modem://", "\"state\": -1, \"failed_reason\": 2", true, "modem://: the modem has no SIM card" },
        { "modem://", "\"capabilities\": 0", true, "modem://: this modem has no GNSS" },
        { "modem://", "\"capabilities\": 1", true, "modem://: this modem has no GNSS" },
        { "modem://", "\"unauthorized\": true", true,
            "modem://: permission denied: ModemManager sets up a modem's location only for users allowed the polkit "
            "action org.freedesktop.ModemManager1.Location" },
        { "modem://x", "", true, "modem://x: not a modem's name (modem:// or modem://N)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const roamtrace::test::ScratchDir scratch;
        const MockModemManager mm(scratch.path(), c.parameters, c.withManager);
        ivu::ModemPort port(c.name, QString::fromStdString(mm.address()));
        std::string error;
        EXPECT_FALSE(port.open(error));
        EXPECT_EQ(error.substr(0, std::string(c.said).size()), c.said) << error;
        if (c.withManager && std::string(c.parameters).find("capabilities") == std::string::npos &&
            std::string(c.parameters).find("modems") == std::string::npos) {
            EXPECT_EQ(mm.settings(), UNTOUCHED);
        }
    }
}

// Another program that switches the GPS-NMEA source off (putting back settings of its own) is
// said; closing puts back the settings found, and the next opening enables the source again.
TEST(ModemPortTest, SaysThatAnotherProgramSwitchedTheSourceOff)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir scratch;
    const MockModemManager mm(scratch.path(), "");
    ivu::ModemPort port("modem://", QString::fromStdString(mm.address()));
    std::string error;
    ASSERT_TRUE(port.open(error)) << error;
    EXPECT_EQ(mm.settings(), "enabled=7 signals=true rate=1");
    ASSERT_TRUE(mm.gdbus("-d org.freedesktop.ModemManager1 -o /org/freedesktop/ModemManager1/Modem/0 "
                         "-m org.freedesktop.ModemManager1.Modem.Location.Setup 1 false"));
    char b[64];
    std::size_t count = 0;
    EXPECT_EQ(port.read(b, sizeof b, 30000, count, error), roamtrace::gpsutils::GPSPort::ReadStatus::Failed);
    EXPECT_EQ(error, "modem://: another program switched off the GPS-NMEA source of modem 0");
    port.close();
    EXPECT_EQ(mm.settings(), UNTOUCHED);
    ASSERT_TRUE(port.open(error)) << error;
    EXPECT_EQ(mm.settings(), "enabled=7 signals=true rate=1");
}

// A modem that cannot be read is said once, and tried again at the connection's pace.
TEST(ModemPortTest, TheConnectionSaysTheFailureOnceAndTriesAgain)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir scratch;
    const MockModemManager mm(scratch.path(), "\"state\": 2");
    std::vector<std::string> said;
    std::mutex saidMutex;
    SerialGPSConnection::Environment environment;
    environment.errorReport = [&](const std::string& m, const std::string& e) {
        std::lock_guard lock(saidMutex);
        said.push_back(m + ": " + e);
    };
    environment.modemPortMaker = ivu::ModemPort::maker(QString::fromStdString(mm.address()));
    FixCollector collector;
    SerialGPSConnection gps(modemOptions("modem://"), &collector, nullptr, environment);
    SerialGPSConnection::Timings timings;
    timings.retryMs = 50;
    gps.setTimings(timings);
    gps.startReading();
    EXPECT_TRUE(MockModemManager::waitUntil([&] { return gps.debugCounter.load() >= 4; }));
    gps.close();
    std::lock_guard lock(saidMutex);
    ASSERT_EQ(said.size(), 1U);
    EXPECT_EQ(said.front(), "GPS port: modem://: the modem is locked: enter the SIM PIN");
}

} // namespace
