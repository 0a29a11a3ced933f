#include "tests/roamtrace/gpsutils/MemoryPort.h"
#include "roamtrace/gpsutils/ReceiverEvent.h"
#include "roamtrace/gpsutils/ReceiverEventQueue.h"
#include "roamtrace/gpsutils/ReplayFilePort.h"
#include "roamtrace/gpsutils/SerialGPSConnection.h"
#include "roamtrace/gpsutils/SerialPortOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

constexpr const char* FIX = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66\r\n";
constexpr const char* SIX_LINES = "\r\n\r\n\r\n\r\n\r\n\r\n"; // completes a chunk of 8 lines

TEST(SerialPortOptionsTest, TextFormRoundTripAndRejects)
{
    const SerialPortOptions d = SerialGPSConnection::getDefaultPortOptions();
    EXPECT_EQ(SerialGPSConnection::getPortOptionsAsString(d), "{name=COM6:,rate=4800,bits=8,parity=0,stop=1}");
    EXPECT_EQ(SerialGPSConnection::getPortOptionsFromString("{name=COM6:,rate=4800,bits=8,parity=0,stop=1}"), d);
    const auto dev = SerialPortOptions::fromString("{name=/dev/ttyUSB0,rate=115200,bits=7,parity=4,stop=2}");
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->name, "/dev/ttyUSB0");
    EXPECT_EQ(dev->rate, 115200);
    EXPECT_EQ(dev->parity, 4);
    EXPECT_EQ(dev->stop, 2);
    for (const char* bad : {"", "{name=COM6:}", "{name=COM6:,rate=48x0,bits=8,parity=0,stop=1}",
                            "{name=COM6:,rate=4800,bits=8,parity=0}", "{name=COM6:,rate=,bits=8,parity=0,stop=1}",
                            "{name=COM6:,rate=-4800,bits=8,parity=0,stop=1}",
                            "{name=COM6:,rate=99999999999,bits=8,parity=0,stop=1}"}) {
        EXPECT_FALSE(SerialPortOptions::fromString(bad)) << bad;
    }
}

class SerialGPSConnectionTest : public ::testing::Test {
protected:
    void start(bool chunked = false)
    {
        auto p = std::make_unique<MemoryPort>(chunked);
        port = p.get();
        gps = std::make_unique<SerialGPSConnection>(SerialPortOptions{}, &queue, std::move(p));
        SerialGPSConnection::Timings t;
        t.retryMs = 20;
        t.silenceMs = 100;
        gps->setTimings(t);
        gps->startReading();
    }

    // The next event within a second, or a failure.
    ReceiverEvent next()
    {
        ReceiverEvent e;
        EXPECT_TRUE(queue.pop(e, 1000)) << "no event";
        return e;
    }

    void expectStatus(int status)
    {
        const ReceiverEvent e = next();
        EXPECT_EQ(e.type, ReceiverEvent::STATUSCHANGED);
        EXPECT_EQ(e.status, status);
        EXPECT_EQ(e.source, gps.get());
    }

    ReceiverEventQueue queue;
    MemoryPort* port = nullptr;
    std::unique_ptr<SerialGPSConnection> gps;
};

TEST_F(SerialGPSConnectionTest, SentenceSplitOverChunksGivesOneFix)
{
    start();
    expectStatus(SerialGPSConnection::STATUS_OK);
    const std::string all = std::string(FIX) + SIX_LINES;
    // The first chunk ends with "*4" of the GGA: 8 line feeds cannot be there yet, so split the
    // stream where the first piece holds a whole chunk ending in "*" and one digit.
    const std::string head = std::string(SIX_LINES) + "\n\n" + all.substr(0, all.find('*') + 2);
    port->push(head);
    port->push(all.substr(all.find('*') + 2));
    const ReceiverEvent e = next();
    EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT);
    EXPECT_NEAR(e.point.lat, 48.1173, 1e-9);
    ReceiverEvent more;
    while (queue.pop(more, 150)) {
        EXPECT_NE(more.type, ReceiverEvent::NEWPOINT) << "decoded twice";
    }
}

TEST_F(SerialGPSConnectionTest, PortFailingFromTheStartPostsNothing)
{
    auto p = std::make_unique<MemoryPort>();
    p->setOpenFails(true);
    port = p.get();
    gps = std::make_unique<SerialGPSConnection>(SerialPortOptions{}, &queue, std::move(p));
    gps->setTimings({20, 100, 1000});
    gps->startReading();
    ReceiverEvent e;
    EXPECT_FALSE(queue.pop(e, 200));
    EXPECT_GE(port->openCount(), 3); // and it keeps trying
    // Once it opens, the change is posted.
    port->setOpenFails(false);
    expectStatus(SerialGPSConnection::STATUS_OK);
}

TEST_F(SerialGPSConnectionTest, FailureAfterWorkingPostsOnceAndReopensAfterClosing)
{
    start();
    expectStatus(SerialGPSConnection::STATUS_OK);
    port->setOpenFails(true);
    port->pushFailure("unplugged");
    expectStatus(SerialGPSConnection::STATUS_NOK);
    ReceiverEvent e;
    EXPECT_FALSE(queue.pop(e, 200)) << "one event, not one per attempt";
    EXPECT_EQ(port->closeCount(), 1); // the lost stream was closed before re-opening
    port->setOpenFails(false);
    expectStatus(SerialGPSConnection::STATUS_OK);
    port->push(std::string(FIX) + SIX_LINES);
    EXPECT_EQ(next().type, ReceiverEvent::NEWPOINT);
}

TEST_F(SerialGPSConnectionTest, SilenceDropsStatusAndDataReopens)
{
    start();
    expectStatus(SerialGPSConnection::STATUS_OK);
    expectStatus(SerialGPSConnection::STATUS_NOK); // 100 ms without a byte
    EXPECT_EQ(port->openCount(), 1);
    port->push(std::string(FIX) + SIX_LINES);
    // Decoded while not connected: the fix is posted with that status, then the port re-opens.
    const ReceiverEvent fix = next();
    EXPECT_EQ(fix.type, ReceiverEvent::NEWPOINT);
    EXPECT_EQ(fix.status, SerialGPSConnection::STATUS_NOK);
    expectStatus(SerialGPSConnection::STATUS_OK);
    EXPECT_EQ(port->openCount(), 2);
}

TEST_F(SerialGPSConnectionTest, NoiseAfterDollarDoesNotStopReading)
{
    start();
    expectStatus(SerialGPSConnection::STATUS_OK);
    port->push("$" + std::string(1200, 'x'));
    port->push(std::string("\r\n") + FIX + SIX_LINES);
    const ReceiverEvent e = next();
    EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT);
}

TEST_F(SerialGPSConnectionTest, CloseEndsTheThreadAndClosesThePort)
{
    start();
    expectStatus(SerialGPSConnection::STATUS_OK);
    gps->close();
    EXPECT_TRUE(gps->isFinished());
    EXPECT_FALSE(port->isOpen());
    expectStatus(SerialGPSConnection::STATUS_NOK);
    EXPECT_EQ(gps->status.load(), SerialGPSConnection::STATUS_NOK);
}

TEST_F(SerialGPSConnectionTest, CaptureWritesChunksThatReplayReadsBack)
{
    const fs::path dir = fs::path(ROAMTRACE_BINARY_DIR) / "test-gps-capture";
    fs::remove_all(dir);
    fs::create_directories(dir);
    SerialGPSConnection::setProgramDirectory(dir);
    SerialGPSConnection::isLogging = true;
    start();
    expectStatus(SerialGPSConnection::STATUS_OK);
    const std::string chunk = std::string(FIX) + SIX_LINES;
    port->push(chunk);
    EXPECT_EQ(next().type, ReceiverEvent::NEWPOINT);
    gps->close();
    SerialGPSConnection::isLogging = false;
    std::ifstream in(SerialGPSConnection::captureFilePath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    char prefix[5];
    std::snprintf(prefix, sizeof prefix, "%04X", static_cast<unsigned>(chunk.size()));
    EXPECT_EQ(s.str(), prefix + chunk);

    // The capture replays as it came, and a fast replay ends at the end of the file.
    ReplayFilePort replay(SerialGPSConnection::captureFilePath(), true);
    std::string error;
    ASSERT_TRUE(replay.open(error)) << error;
    EXPECT_FALSE(replay.isTextFormat());
    char buf[1024];
    std::size_t n = 0;
    ASSERT_EQ(replay.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), chunk);
    EXPECT_EQ(replay.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::EndOfStream);
    EXPECT_EQ(error, "Error reading emulation file : empty");
}

TEST(ReplayFilePortTest, PlainTextIn8LineChunksWithoutComments)
{
    const fs::path file = fs::path(ROAMTRACE_BINARY_DIR) / "test-replay.nmea";
    {
        std::ofstream out(file, std::ios::binary);
        out << "# header $ not a sentence\n#\n";
        for (int i = 0; i < 10; ++i) {
            out << "$L" << i << "\r\n";
        }
        out << "# trailing comment\n$LAST";
    }
    ReplayFilePort paced(file, false, 10);
    std::string error;
    ASSERT_TRUE(paced.open(error));
    EXPECT_TRUE(paced.isTextFormat());
    char buf[1024];
    std::size_t n = 0;
    ASSERT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), "$L0\r\n$L1\r\n$L2\r\n$L3\r\n$L4\r\n$L5\r\n$L6\r\n$L7\r\n");
    ASSERT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), "$L8\r\n$L9\r\n$LAST");
    // Paced, the end is a failure: the connection starts the file over.
    EXPECT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Failed);
    ASSERT_TRUE(paced.open(error));
    ASSERT_EQ(paced.read(buf, 4, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), "$L0\r");
    paced.interrupt();
    EXPECT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Interrupted);
}

} // namespace
} // namespace roamtrace::gpsutils
