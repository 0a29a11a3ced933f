// NMEA in datagrams on the loopback, through the connection as a user's port name opens it.

#include "roamtrace/gpsutils/receiver/UdpPort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "tests/support/FixWaiter.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace roamtrace::gpsutils {
namespace {

using namespace std::chrono_literals;
using roamtrace::testing::fixSentences;
using roamtrace::testing::nmea;
using roamtrace::testing::UdpSender;

const std::string HELLO = nmea("GPTXT,01,01,02,hello"); // valid, and no fix

class UdpPortTest : public ::testing::Test {
protected:
    // A connection on udp://:PORT (the loopback) that has heard a first datagram. A short
    // silence lets a test see the port go quiet; a loaded machine may then also take the test's
    // own pause between two datagrams for one, which shows in the statuses only.
    void start(const std::string& name, int silenceMs = 400)
    {
        options.name = name;
        gps = std::make_unique<SerialGPSConnection>(options, &events.queue);
        gps->setTimings({ 100, silenceMs, 1000 });
        gps->startReading();
        // Datagrams sent before the port is bound are lost: knock until one is heard.
        const UdpSender knock(port);
        for (int i = 0; i < 400 && !gps->hasDelivered(); ++i) {
            ASSERT_TRUE(knock.send(HELLO));
            std::this_thread::sleep_for(25ms);
        }
        ASSERT_TRUE(gps->hasDelivered()) << "nothing heard on " << name;
    }

    int port = roamtrace::testing::freeLoopbackPort(SOCK_DGRAM);
    SerialPortOptions options;
    roamtrace::testing::FixWaiter events;
    std::unique_ptr<SerialGPSConnection> gps;
};

TEST_F(UdpPortTest, TwoSendersSplittingSentencesOverIPv4AndIPv6)
{
    start("udp://:" + std::to_string(port), 60000); // no silence between the datagrams sent
    // Where it listens, in words: the loopback only.
    const std::string p = std::to_string(port);
    EXPECT_EQ(gps->settingInWords(), "on 127.0.0.1:" + p + " and [::1]:" + p);
    EXPECT_EQ(gps->settingInWords(true), "loopback");
    // A boat's GPS on IPv4 and its echo sounder on IPv6, each splitting its sentences at other
    // places, their datagrams interleaved.
    const UdpSender gpsSender(port);
    const UdpSender depthSender(port, true);
    const std::string depth = nmea("SDDPT,12.3,0.5");
    for (int s = 0; s < 20; ++s) {
        const std::string text = fixSentences(s);
        const std::size_t cut = 10 + static_cast<std::size_t>(s) * 7 % (text.size() - 20);
        const std::size_t depthCut = 1 + static_cast<std::size_t>(s) % (depth.size() - 1);
        ASSERT_TRUE(gpsSender.send(text.substr(0, cut)));
        ASSERT_TRUE(depthSender.send(depth.substr(0, depthCut)));
        ASSERT_TRUE(gpsSender.send(text.substr(cut)));
        ASSERT_TRUE(depthSender.send(depth.substr(depthCut)));
    }
    // Lines enough to complete the chunk the connection is gathering: no silence is needed to
    // hand the last fixes on.
    std::string soundings;
    for (int i = 0; i < SerialGPSConnection::NBLINESINBUFFER; ++i) {
        soundings += depth;
    }
    ASSERT_TRUE(depthSender.send(soundings));
    ASSERT_TRUE(events.awaitFixes(20));
    // Fixes over IPv6, several sentences in one datagram without line ends between them, after
    // a sentence cut short.
    const std::string cutShort =
        nmea("GPGGA,122000.00,4800.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,").substr(0, 40) + "\r\n";
    const std::string fixes = fixSentences(21) + fixSentences(22);
    std::string joined;
    for (const char c : fixes) {
        if (c != '\r' && c != '\n') {
            joined += c;
        }
    }
    ASSERT_TRUE(depthSender.send(cutShort + joined.substr(0, 100)));
    ASSERT_TRUE(depthSender.send(joined.substr(100)));
    ASSERT_TRUE(depthSender.send(soundings));
    ASSERT_TRUE(events.awaitFixes(22));
    events.drain(200);
    ASSERT_EQ(events.fixTimes.size(), 22U); // the cut GGA gave nothing
    for (int s = 0; s < 20; ++s) {
        EXPECT_DOUBLE_EQ(events.fixTimes[static_cast<std::size_t>(s)], 120000.0 + s);
    }
    EXPECT_DOUBLE_EQ(events.fixTimes[20], 120021.0);
    EXPECT_DOUBLE_EQ(events.fixTimes[21], 120022.0);
    gps->close();
}

TEST_F(UdpPortTest, ASenderThatStallsAndOneThatFloods)
{
    start("udp://127.0.0.1:" + std::to_string(port));
    const UdpSender a(port);
    ASSERT_TRUE(a.send(fixSentences(0)));
    ASSERT_TRUE(events.awaitFixes(1)); // half a chunk, cut by the silence
    // Silent for longer than the connection's silence: not connected, then back with data. The
    // bound socket was kept, not re-opened, and every fix is one a tracer records.
    ASSERT_TRUE(events.awaitStatus(SerialGPSConnection::STATUS_NOK));
    for (int s = 1; s < 12; ++s) {
        ASSERT_TRUE(a.send(fixSentences(s)));
    }
    ASSERT_TRUE(events.awaitFixes(12));
    ASSERT_EQ(events.fixStatuses.size(), 12U);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(events.fixTimes[i], 120000.0 + static_cast<double>(i));
        EXPECT_EQ(events.fixStatuses[i], SerialGPSConnection::STATUS_OK) << i;
    }
    EXPECT_EQ(gps->debugCounter.load(), 1); // opened once

    // A flood of datagrams, some lost by the socket's queue when the reader falls behind: the
    // reading goes on, no sentence is torn, and close() still ends it at once.
    std::atomic<bool> stop{ false };
    std::thread flood([&] {
        const UdpSender f(port);
        for (int s = 100; !stop; ++s) {
            static_cast<void>(f.send(fixSentences(s))); // a full queue drops datagrams: that is UDP
        }
    });
    ASSERT_TRUE(events.awaitFixes(200));
    const auto closing = std::chrono::steady_clock::now();
    gps->close();
    stop = true;
    flood.join();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
    for (std::size_t i = 12; i < events.fixLats.size(); ++i) {
        // Each fix has its own sentences' latitude: nothing torn and mixed.
        const double minutes = std::fmod(events.fixTimes[i], 100.0);
        EXPECT_NEAR(events.fixLats[i], 48.0 + minutes / 60.0, 1e-6) << i;
    }
}

TEST_F(UdpPortTest, APortInUseIsSaidAndNotOpened)
{
    const UdpSender unused(port);
    UdpPort first("udp://:" + std::to_string(port));
    std::string error;
    ASSERT_TRUE(first.open(error)) << error;
    UdpPort second("udp://:" + std::to_string(port));
    EXPECT_FALSE(second.open(error));
    EXPECT_EQ(error,
        "udp://:" + std::to_string(port) + ": cannot listen on 127.0.0.1:" + std::to_string(port) +
            ": Address already in use (another program listens there)");
    UdpPort malformed("udp://host:port");
    EXPECT_FALSE(malformed.open(error));
    EXPECT_EQ(error, "udp://host:port: not a UDP address (udp://:PORT or udp://ADDRESS:PORT)");
}

} // namespace
} // namespace roamtrace::gpsutils
