// The serial code on a real pseudo-terminal: the connection opens the slave by path, exactly
// as it opens /dev/ttyUSB0, while a writer plays a receiver at about 4800 baud on the master.

#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/ReceiverEventQueue.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "runtime/SerialPort.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace roamtrace::gpsutils;
using namespace std::chrono_literals;

using roamtrace::testing::nmea;

// A receiver on the master side of a pseudo-terminal, reachable through a symlink of a stable
// name as a udev rule would make it; the link goes away while the receiver is unplugged.
class FakeReceiver {
public:
    explicit FakeReceiver(fs::path link) : myLink(std::move(link)) { }
    ~FakeReceiver() { unplug(); }

    void plug()
    {
        int slave = -1;
        char name[256];
        ASSERT_EQ(::openpty(&myMaster, &slave, name, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t); // no echo and no line editing before the connection sets its own mode
        ::tcsetattr(slave, TCSANOW, &t);
        ::close(slave);
        fs::remove(myLink);
        fs::create_symlink(name, myLink);
        myStop = false;
        myWriter = std::thread([this] { write(); });
    }

    void unplug()
    {
        if (!myWriter.joinable()) {
            return;
        }
        myStop = true;
        myWriter.join();
        fs::remove(myLink);
        ::close(myMaster);
    }

    std::atomic<bool> silent{ false };

private:
    void write()
    {
        // 48 bytes every 100 ms: 480 bytes/s, the pace of 4800 baud.
        while (!myStop) {
            if (silent) {
                std::this_thread::sleep_for(20ms); // a silent receiver sends nothing meanwhile
                continue;
            }
            char t[16];
            std::snprintf(t, sizeof t, "12%02d%02d.00", mySecond / 60 % 60, mySecond % 60);
            ++mySecond;
            const std::string s =
                nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
                nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W");
            for (std::size_t i = 0; i < s.size() && !myStop; i += 48) {
                const std::size_t n = std::min<std::size_t>(48, s.size() - i);
                if (::write(myMaster, s.data() + i, n) < 0) {
                    return;
                }
                std::this_thread::sleep_for(100ms);
            }
        }
    }

    fs::path myLink;
    int myMaster = -1;
    std::thread myWriter;
    std::atomic<bool> myStop{ false };
    int mySecond = 0;
};

class SerialPtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.path();
        link = dir / "gps0";
    }

    // Pops events until one matches, for at most timeout.
    bool waitFor(const std::function<bool(const ReceiverEvent&)>& match, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        ReceiverEvent e;
        while (std::chrono::steady_clock::now() < end) {
            if (queue.pop(e, 50) && match(e)) {
                return true;
            }
        }
        return false;
    }

    // Polls until done() holds, for at most timeout.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    static bool isFix(const ReceiverEvent& e)
    {
        return e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK;
    }

    static std::function<bool(const ReceiverEvent&)> statusIs(GpsStatus s)
    {
        return [s](const ReceiverEvent& e) { return e.type == ReceiverEvent::STATUSCHANGED && e.status == s; };
    }

    roamtrace::test::ScratchDir scratch;
    fs::path dir;
    fs::path link;
    ReceiverEventQueue queue;
};

TEST_F(SerialPtyTest, FixesSilenceAndAReceiverThatComesBack)
{
    FakeReceiver receiver(link);
    receiver.plug();
    SerialPortOptions options;
    options.name = link.string();
    SerialGPSConnection::Environment environment;
    environment.portMaker = ivu::SerialPort::maker();
    SerialGPSConnection gps(options, &queue, nullptr, environment);
    gps.setTimings({ 100, 300, 1000 });
    gps.startReading();
    // The limits below are generous for a loaded machine (sanitizers, every core busy): each wait
    // ends as soon as its outcome is there.

    ASSERT_TRUE(waitFor(statusIs(SerialGPSConnection::STATUS_OK), 10s));
    ASSERT_TRUE(waitFor(isFix, 20s)) << "no fix through the pseudo-terminal";

    // Silence: not connected; once data flows again the fixes count at once, and the port is
    // opened anew when the block the silence cut is whole (either may come first).
    receiver.silent = true;
    ASSERT_TRUE(waitFor(statusIs(SerialGPSConnection::STATUS_NOK), 10s));
    const int attempts = gps.debugCounter.load();
    receiver.silent = false;
    ASSERT_TRUE(waitFor(statusIs(SerialGPSConnection::STATUS_OK), 25s));
    EXPECT_TRUE(waitUntil([&gps, attempts] { return gps.debugCounter.load() > attempts; }, 25s))
        << "the silent port was not opened anew";
    ASSERT_TRUE(waitFor(isFix, 20s));

    // Unplugged: the read fails, the port is closed and retried until the receiver is back.
    receiver.unplug();
    ASSERT_TRUE(waitFor(statusIs(SerialGPSConnection::STATUS_NOK), 10s));
    std::this_thread::sleep_for(300ms); // retries meanwhile fail: the status stays down
    EXPECT_EQ(gps.status.load(), SerialGPSConnection::STATUS_NOK);
    receiver.plug();
    ASSERT_TRUE(waitFor(statusIs(SerialGPSConnection::STATUS_OK), 10s));
    ASSERT_TRUE(waitFor(isFix, 20s));

    // Held exclusively: a second connection on the same device cannot open it.
    SerialGPSConnection second(options, nullptr, nullptr, environment);
    second.setTimings({ 50, 300, 1000 });
    second.startReading();
    ASSERT_TRUE(waitUntil([&second] { return second.debugCounter.load() >= 2; }, 25s));
    EXPECT_EQ(second.status.load(), SerialGPSConnection::STATUS_NOK);
    second.close();

    gps.close();
    EXPECT_TRUE(gps.isFinished());
}

TEST_F(SerialPtyTest, PortsThatCannotBeReadSayWhy)
{
    const fs::path file = dir / "recording.nmea";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(nmea("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,").c_str(), f);
    std::fclose(f);
    const fs::path fifo = dir / "fifo";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string notSerial = ": not a serial device (use --replay for a recording)";
    struct Case {
        fs::path port;
        std::string error;
    };
    const Case cases[] = {
        { dir / "missing", (dir / "missing").string() + ": no such device" }, { dir, dir.string() + notSerial },
        { file, file.string() + notSerial }, // would be read from its start at every re-opening
        { fifo, fifo.string() + notSerial }, // would block the reading thread
    };
    for (const Case& c : cases) {
        SerialPortOptions options;
        options.name = c.port.string();
        ivu::SerialPort port(options);
        std::string error;
        EXPECT_FALSE(port.open(error)) << c.port;
        EXPECT_EQ(error, c.error);
    }

    // In use by another program.
    FakeReceiver receiver(link);
    receiver.plug();
    SerialPortOptions options;
    options.name = link.string();
    options.rate = 4800;
    ivu::SerialPort first(options);
    ivu::SerialPort second(options);
    std::string error;
    ASSERT_TRUE(first.open(error)) << error;
    EXPECT_FALSE(second.open(error));
    EXPECT_EQ(error, link.string() + ": busy (in use by another program)");
}

TEST_F(SerialPtyTest, EndOfDataWaitsBeforeReopeningAndIsReportedOnce)
{
    // /dev/null opens and ends at once, every time: no busy loop, one report, and no status,
    // since nothing was ever heard.
    SerialPortOptions options;
    options.name = "/dev/null";
    std::vector<std::string> reports;
    SerialGPSConnection::Environment environment;
    environment.portMaker = ivu::SerialPort::maker();
    environment.errorReport = [&reports](const std::string& message, const std::string& e) {
        reports.push_back(message + ": " + e);
    };
    SerialGPSConnection gps(options, &queue, nullptr, environment);
    gps.setTimings({ 100, 300, 1000 });
    // Three openings take at least the two 100 ms waits between them, however busy the
    // machine is: a busy loop would open again at once.
    const auto start = std::chrono::steady_clock::now();
    gps.startReading();
    ASSERT_TRUE(waitUntil([&gps] { return gps.debugCounter.load() >= 3; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    gps.close();
    EXPECT_EQ(reports, std::vector<std::string>{ "GPS port: /dev/null: end of data (device hung up)" });
    ReceiverEvent e;
    EXPECT_FALSE(queue.pop(e, 0)) << "status " << static_cast<int>(e.status);
}

} // namespace
