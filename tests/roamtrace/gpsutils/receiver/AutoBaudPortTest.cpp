#include "roamtrace/gpsutils/receiver/AutoBaudPort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "tests/support/FixWaiter.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/Within.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using namespace std::chrono_literals;
using roamtrace::testing::fixSentences;

// A serial line with a receiver at one rate: a port opened at that rate reads its sentences, at
// any other rate garbled bytes. lure sends one valid sentence among the garbage, which alone
// must not prove a rate.
struct Line {
    std::atomic<int> trueRate{ 9600 };
    std::atomic<bool> lure{ false };
    std::mutex mutex;
    std::vector<int> opened; // the rates ports were opened at, in order
};

class LinePort : public GPSPort {
public:
    LinePort(Line& line, int rate) : myLine(line), myRate(rate) { }
    bool open(std::string&) override
    {
        std::lock_guard lock(myLine.mutex);
        myLine.opened.push_back(myRate);
        return true;
    }
    ReadStatus read(char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string&) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        if (myInterrupted) {
            return ReadStatus::Interrupted;
        }
        std::string text;
        if (myRate == myLine.trueRate) {
            text = fixSentences(mySecond++ % 60);
        } else {
            for (int i = 0; i < 40; ++i) {
                text += static_cast<char>(0x80 + (mySecond * 7 + i) % 100);
            }
            if (myLine.lure && mySecond++ % 4 == 0) {
                text += roamtrace::testing::nmea("GPTXT,01,01,02,lure");
            }
        }
        count = std::min(capacity, text.size());
        std::copy_n(text.data(), count, b);
        return ReadStatus::Data;
    }
    void close() override { }
    void interrupt() override { myInterrupted = true; }
    std::string describe() const override { return "line"; }

private:
    Line& myLine;
    int myRate;
    int mySecond = 0;
    std::atomic<bool> myInterrupted{ false };
};

AutoBaudPort::PortMaker makerFor(Line& line)
{
    return [&line](const SerialPortOptions& o) { return std::make_unique<LinePort>(line, o.rate); };
}

std::string settingOf(const GPSPort& p)
{
    std::string s;
    p.settingInWords(s, false);
    return s;
}

// Reads until the port's found rate is rate (0: for the whole time), at most limit.
bool readUntilFound(AutoBaudPort& port, int rate, std::chrono::milliseconds limit)
{
    char b[512];
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        std::size_t n = 0;
        std::string error;
        if (port.read(b, sizeof b, 50, n, error) != GPSPort::ReadStatus::Data) {
            return false;
        }
        if (rate != 0 && port.foundRate() == rate) {
            return true;
        }
    }
    return rate == 0;
}

TEST(AutoBaudPortTest, RatesTriedInTurnUntilSentencesProveOne)
{
    Line line;
    line.trueRate = 19200; // fifth in the order
    line.lure = true;
    SerialPortOptions options;
    options.name = "/dev/ttyUSB0";
    AutoBaudPort port(options, makerFor(line), { 100, 300 });
    std::string error;
    ASSERT_TRUE(port.open(error));
    EXPECT_EQ(settingOf(port), "auto, trying 4800 baud");
    EXPECT_TRUE(port.isSearching());
    ASSERT_TRUE(readUntilFound(port, 19200, 20s));
    EXPECT_EQ(settingOf(port), "19200 baud, found by itself");
    EXPECT_FALSE(port.isSearching());
    {
        std::lock_guard lock(line.mutex);
        EXPECT_EQ(line.opened, (std::vector<int>{ 4800, 9600, 38400, 115200, 19200 })); // a lure proves nothing
    }
    // Kept across re-openings, and while it works.
    port.close();
    ASSERT_TRUE(port.open(error));
    EXPECT_EQ(port.foundRate(), 19200);
    ASSERT_TRUE(readUntilFound(port, 0, 500ms));
    EXPECT_EQ(port.foundRate(), 19200);

    // The receiver set to another rate: the rate found stops working, the search starts again.
    line.trueRate = 4800;
    ASSERT_TRUE(readUntilFound(port, 4800, 20s));
    std::lock_guard lock(line.mutex);
    EXPECT_EQ(line.opened.back(), 4800);
}

TEST(AutoBaudPortTest, NoRateGivesSentencesAndTheConnectionSaysWhichWereTried)
{
    Line line;
    line.trueRate = 2400; // none of ours
    SerialPortOptions options;
    options.name = "/dev/ttyUSB0";
    std::vector<std::string> reports;
    std::mutex reportsMutex;
    SerialGPSConnection::Environment environment;
    environment.errorReport = [&](const std::string& m, const std::string& e) {
        std::lock_guard lock(reportsMutex);
        reports.push_back(m + ": " + e);
    };
    roamtrace::testing::FixWaiter events;
    SerialGPSConnection gps(options, &events.queue,
        std::make_unique<AutoBaudPort>(options, makerFor(line), AutoBaudPort::Timings{ 50, 300 }), environment);
    gps.setTimings({ 100, 400, 1000, 5, 200 });
    gps.startReading();
    // Junk while the first round lasts is expected; after it, said once, with every rate.
    const std::string said = "GPS data: data from /dev/ttyUSB0 is not NMEA: tried 4800, 9600, 38400, 115200, "
                             "19200 and 57600 baud";
    ASSERT_TRUE(roamtrace::testing::within(20s, [&] {
        std::lock_guard lock(reportsMutex);
        return !reports.empty();
    }));
    EXPECT_EQ(gps.dataProblem(), said.substr(std::string("GPS data: ").size()));
    events.drain(300);
    gps.close();
    std::lock_guard lock(reportsMutex);
    EXPECT_EQ(reports, std::vector<std::string>{ said });
    EXPECT_TRUE(events.fixTimes.empty());
}

} // namespace
} // namespace roamtrace::gpsutils
