#include "tests/roamtrace/gpsutils/receiver/MemoryPort.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/ReceiverEventQueue.h"
#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/Within.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;
using roamtrace::testing::nmea;

constexpr const char* FIX = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66\r\n";
constexpr const char* SIX_LINES = "\r\n\r\n\r\n\r\n\r\n\r\n"; // completes a chunk of 8 lines

// A paced replay whose chunks come at once, for tests.
class ReplayFilePortForTest : public ReplayFilePort {
public:
    explicit ReplayFilePortForTest(const fs::path& file) : ReplayFilePort(file, false, 0) { }
};

class SerialGPSConnectionTest : public ::testing::Test {
protected:
    void start(bool chunked = false, SerialGPSConnection::Environment environment = {}, int silenceMs = 100)
    {
        auto p = std::make_unique<MemoryPort>(chunked);
        port = p.get();
        begin(std::move(p), std::move(environment), silenceMs);
    }

    void begin(std::unique_ptr<GPSPort> p, SerialGPSConnection::Environment environment = {}, int silenceMs = 100)
    {
        if (!environment.errorReport) {
            environment.errorReport = [this](const std::string& message, const std::string& error) {
                reports.push_back(message + ": " + error); // reading thread; read after close()
            };
        }
        gps = std::make_unique<SerialGPSConnection>(SerialPortOptions{}, &queue, std::move(p), std::move(environment));
        SerialGPSConnection::Timings t;
        t.retryMs = 20;
        t.silenceMs = silenceMs;
        t.junkPauseMs = junkPauseMs;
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

    void expectStatus(GpsStatus status)
    {
        const ReceiverEvent e = next();
        EXPECT_EQ(e.type, ReceiverEvent::STATUSCHANGED);
        EXPECT_EQ(e.status, status);
        EXPECT_EQ(e.source, gps.get());
    }

    // A fix through the port: the statuses it brings (bytes heard, then a fix), then the point.
    void expectFix()
    {
        port->push(std::string(FIX) + SIX_LINES);
        expectStatus(SerialGPSConnection::STATUS_GPSLOST);
        expectStatus(SerialGPSConnection::STATUS_OK);
        EXPECT_EQ(next().type, ReceiverEvent::NEWPOINT);
    }

    void expectNothing(int ms = 200)
    {
        ReceiverEvent e;
        EXPECT_FALSE(queue.pop(e, ms)) << "unexpected event of type " << static_cast<int>(e.type) << ", status "
                                       << static_cast<int>(e.status);
    }

    int junkPauseMs = 50;
    ReceiverEventQueue queue;
    MemoryPort* port = nullptr;
    std::unique_ptr<SerialGPSConnection> gps;
    std::vector<std::string> reports;
};

TEST_F(SerialGPSConnectionTest, SentenceSplitOverChunksGivesOneFix)
{
    start();
    const std::string all = std::string(FIX) + SIX_LINES;
    // The first chunk ends with "*4" of the GGA: 8 line feeds cannot be there yet, so split the
    // stream where the first piece holds a whole chunk ending in "*" and one digit.
    const std::string head = std::string(SIX_LINES) + "\n\n" + all.substr(0, all.find('*') + 2);
    port->push(head);
    expectStatus(SerialGPSConnection::STATUS_GPSLOST); // bytes, no fix yet
    port->push(all.substr(all.find('*') + 2));
    expectStatus(SerialGPSConnection::STATUS_OK);
    const ReceiverEvent e = next();
    EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT);
    EXPECT_NEAR(e.point.lat, 48.1173, 1e-9);
    ReceiverEvent more;
    while (queue.pop(more, 150)) {
        EXPECT_NE(more.type, ReceiverEvent::NEWPOINT) << "decoded twice";
    }
}

TEST_F(SerialGPSConnectionTest, OpenedWithoutAFixIsNoFixNotFix)
{
    start(false, {}, 5000);
    expectNothing(); // opened, but nothing heard yet: not connected
    const std::string noFix = nmea("GPGGA,120001,,,,,0,00,,,M,,M,,") + nmea("GPRMC,120001,V,,,,,,,140305,,");
    port->push(noFix + noFix + noFix + noFix);
    expectStatus(SerialGPSConnection::STATUS_GPSLOST);
    port->push(noFix + noFix + noFix + noFix);
    ReceiverEvent e;
    while (queue.pop(e, 150)) {
        EXPECT_NE(e.type, ReceiverEvent::STATUSCHANGED) << "status " << static_cast<int>(e.status);
    }
    EXPECT_EQ(gps->status.load(), SerialGPSConnection::STATUS_GPSLOST);
    port->push(std::string(FIX) + SIX_LINES);
    expectStatus(SerialGPSConnection::STATUS_OK);
    EXPECT_EQ(next().type, ReceiverEvent::NEWPOINT);
}

TEST_F(SerialGPSConnectionTest, PortFailingFromTheStartPostsNothingAndSaysWhyOnce)
{
    auto p = std::make_unique<MemoryPort>();
    p->setOpenFails(true);
    port = p.get();
    begin(std::move(p));
    expectNothing();
    EXPECT_GE(port->openCount(), 3); // and it keeps trying
    // Once it opens and data flows, the change is posted.
    port->setOpenFails(false);
    expectFix();
    gps->close();
    EXPECT_EQ(reports, std::vector<std::string>{ "GPS port: memory port refuses to open" });
}

TEST_F(SerialGPSConnectionTest, FailureAfterWorkingPostsOnceWaitsAndReopensAfterClosing)
{
    start();
    expectFix();
    port->setOpenFails(true);
    port->pushFailure("unplugged");
    expectStatus(SerialGPSConnection::STATUS_NOK);
    expectNothing(); // one event, not one per attempt
    EXPECT_EQ(port->closeCount(), 1); // the lost stream was closed before re-opening
    port->setOpenFails(false);
    expectFix();
    // A stream that ends at once on every opening (/dev/null) is re-opened at the pace of the
    // retries, not in a busy loop, and its reason is reported once.
    const int opens = port->openCount();
    for (int i = 0; i < 100; ++i) {
        port->pushFailure("end of data");
    }
    expectStatus(SerialGPSConnection::STATUS_NOK);
    expectNothing(200);
    EXPECT_LE(port->openCount() - opens, 12); // 20 ms between openings
    gps->close();
    EXPECT_EQ(reports,
        (std::vector<std::string>{
            "GPS port: unplugged", "GPS port: memory port refuses to open", "GPS port: end of data" }));
}

TEST_F(SerialGPSConnectionTest, EveryFixReadBeforeAFailureIsKept)
{
    // Three fixes, fewer than a chunk of 8 lines, then the device goes in mid-sentence.
    start();
    for (int i = 0; i < 3; ++i) {
        const std::string t = "12352" + std::to_string(i);
        port->push(nmea("GPGGA," + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            nmea("GPRMC," + t + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W"));
    }
    port->push("$GPGGA,1235");
    port->pushFailure("unplugged");
    expectStatus(SerialGPSConnection::STATUS_GPSLOST);
    expectStatus(SerialGPSConnection::STATUS_OK);
    for (int i = 0; i < 3; ++i) {
        const ReceiverEvent e = next();
        EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT) << i;
        EXPECT_EQ(e.status, SerialGPSConnection::STATUS_OK) << i;
    }
    expectStatus(SerialGPSConnection::STATUS_NOK);
}

TEST_F(SerialGPSConnectionTest, CaptureThatCannotBeWrittenIsSaidOnceAndReadingGoesOn)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    fs::create_symlink("/dev/full", SerialGPSConnection::captureFilePath(dir)); // a full disk
    SerialGPSConnection::isLogging = true;
    SerialGPSConnection::Environment environment;
    environment.programDirectory = dir;
    start(false, environment, 5000);
    expectFix();
    for (int i = 0; i < 3; ++i) {
        const std::string t = "12353" + std::to_string(i);
        port->push(nmea("GPGGA," + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            nmea("GPRMC," + t + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W") + SIX_LINES);
        const ReceiverEvent e = next(); // the connection holds: no status change, the fix
        EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT);
        EXPECT_EQ(e.status, SerialGPSConnection::STATUS_OK);
    }
    gps->close();
    SerialGPSConnection::isLogging = false;
    EXPECT_TRUE(gps->captureHasFailed());
    EXPECT_EQ(port->openCount(), 1);
    EXPECT_EQ(reports,
        std::vector<std::string>{ "GPS capture: " + gps->captureFile().string() +
            ": No space left on device; capturing stopped, recording goes on" });
}

TEST_F(SerialGPSConnectionTest, AReplayThatKeepsFailingIsSaidOnceAndRetriedAtThePaceOfRetries)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    const fs::path file = dir / "corrupt.txt";
    std::ofstream(file, std::ios::binary) << "0010" << std::string(FIX).substr(0, 16) << "00zz";
    // 20 ms between attempts, never a busy loop: three attempts take at least the two waits
    // between them, however busy the machine is; one report.
    const auto start = std::chrono::steady_clock::now();
    begin(std::make_unique<ReplayFilePortForTest>(file), {}, 100);
    EXPECT_TRUE(roamtrace::testing::within(std::chrono::seconds(5), [&] { return gps->debugCounter.load() >= 3; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    gps->close();
    // The file is refused by its content when it is opened: said once, with the file.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(file.string() + ": not an NMEA recording nor a capture file"), std::string::npos)
        << reports[0];
}

TEST_F(SerialGPSConnectionTest, ASilenceCostsNoFixAndReopensOnlyAPortThatMayHaveFailed)
{
    // A fix of second s (GGA and RMC, two lines).
    const auto fixAt = [](int s) {
        const std::string t = "1235" + std::to_string(20 + s);
        return nmea("GPGGA," + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            nmea("GPRMC," + t + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W");
    };
    const auto expectFixes = [&](int count) {
        expectStatus(SerialGPSConnection::STATUS_GPSLOST); // bytes heard again
        expectStatus(SerialGPSConnection::STATUS_OK);
        for (int i = 0; i < count; ++i) {
            const ReceiverEvent e = next();
            EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT) << i;
            EXPECT_EQ(e.status, SerialGPSConnection::STATUS_OK) << i; // a tracer takes only these
        }
    };
    for (const bool outlasts : { false, true }) {
        SCOPED_TRACE(outlasts ? "a port that outlasts silences" : "a serial port");
        auto p = std::make_unique<MemoryPort>();
        p->setOutlastsSilence(outlasts);
        port = p.get();
        begin(std::move(p));
        // Half a chunk, then 100 ms without a byte: its fixes first, then the silence shows.
        port->push(fixAt(0) + fixAt(1));
        expectFixes(2);
        expectStatus(SerialGPSConnection::STATUS_NOK);
        // The rest of the chunk the silence cut: fixes as the data give them.
        port->push(fixAt(2) + fixAt(3));
        expectFixes(2);
        // A port whose silence may hide a fault is re-opened once that chunk is whole; one that
        // outlasts silences stays open. Either reads on (a slow test may meet another silence).
        if (!outlasts) {
            EXPECT_TRUE(roamtrace::testing::within(std::chrono::seconds(5), [&] { return port->openCount() >= 2; }));
        }
        port->push(fixAt(4) + SIX_LINES);
        ReceiverEvent e = next();
        for (int i = 0; i < 3 && e.type == ReceiverEvent::STATUSCHANGED; ++i) {
            e = next();
        }
        EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT);
        EXPECT_EQ(e.status, SerialGPSConnection::STATUS_OK);
        if (outlasts) {
            EXPECT_EQ(port->openCount(), 1);
        } else {
            EXPECT_GE(port->openCount(), 2);
        }
        gps->close();
        ReceiverEvent last;
        while (queue.pop(last, 0)) { } // the closing's status
    }
}

TEST_F(SerialGPSConnectionTest, NoiseAfterDollarDoesNotStopReading)
{
    start();
    port->push("$" + std::string(1200, 'x'));
    port->push(std::string("\r\n") + FIX + SIX_LINES);
    expectStatus(SerialGPSConnection::STATUS_GPSLOST);
    expectStatus(SerialGPSConnection::STATUS_OK);
    EXPECT_EQ(next().type, ReceiverEvent::NEWPOINT);
}

TEST_F(SerialGPSConnectionTest, OnlyABlockWithoutASentenceIsFollowedByAPause)
{
    // A pause that would hang the test if a block of a receiver's data were ever followed by one.
    junkPauseMs = 3600 * 1000;
    start(false, {}, 5000);
    std::string stream; // 28 KB at once, as fast as a port can deliver: many full blocks
    constexpr int FIXES = 200;
    for (int i = 0; i < FIXES; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "12%02d%02d", i / 60 % 60, i % 60);
        stream += nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
            nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W");
    }
    port->push(stream + SIX_LINES);
    expectStatus(SerialGPSConnection::STATUS_GPSLOST);
    expectStatus(SerialGPSConnection::STATUS_OK);
    int points = 0;
    ReceiverEvent e;
    while (points < FIXES && queue.pop(e, 10000)) {
        points += e.type == ReceiverEvent::NEWPOINT ? 1 : 0;
    }
    EXPECT_EQ(points, FIXES);
    // Junk as fast as it is read: the pause follows, and closing ends it.
    port->push(std::string(4096, '\0'));
    gps->close();
    EXPECT_TRUE(gps->isFinished());
}

TEST_F(SerialGPSConnectionTest, CloseEndsTheThreadAndClosesThePort)
{
    start();
    expectFix();
    gps->close();
    EXPECT_TRUE(gps->isFinished());
    EXPECT_FALSE(port->isOpen());
    expectStatus(SerialGPSConnection::STATUS_NOK);
    EXPECT_EQ(gps->status.load(), SerialGPSConnection::STATUS_NOK);
}

TEST_F(SerialGPSConnectionTest, CaptureWritesChunksThatReplayReadsBack)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    SerialGPSConnection::isLogging = true;
    SerialGPSConnection::Environment environment;
    environment.programDirectory = dir;
    start(false, environment);
    const std::string chunk = std::string(FIX) + SIX_LINES;
    expectFix();
    gps->close();
    SerialGPSConnection::isLogging = false;
    const fs::path captured = SerialGPSConnection::captureFilePath(dir);
    EXPECT_EQ(captured, gps->captureFile());
    std::ifstream in(captured, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    char prefix[5];
    std::snprintf(prefix, sizeof prefix, "%04X", static_cast<unsigned>(chunk.size()));
    EXPECT_EQ(s.str(), prefix + chunk);

    // The capture replays as it came, and a fast replay ends at the end of the file.
    ReplayFilePort replay(captured, true);
    std::string error;
    ASSERT_TRUE(replay.open(error)) << error;
    EXPECT_FALSE(replay.isTextFormat());
    char buf[1024];
    std::size_t n = 0;
    ASSERT_EQ(replay.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), chunk);
    EXPECT_EQ(replay.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::EndOfStream);
    EXPECT_EQ(error, "Error reading the replay file: empty");
}

} // namespace
} // namespace roamtrace::gpsutils
