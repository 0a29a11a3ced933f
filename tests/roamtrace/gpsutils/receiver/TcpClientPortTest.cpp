// A TCP server that serves NMEA (a multiplexer, a phone app), on the loopback, through the
// connection as a user's port name opens it.

#include "roamtrace/gpsutils/receiver/TcpClientPort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "tests/support/FixWaiter.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using roamtrace::testing::fixSentences;
using roamtrace::testing::sendAll;

TEST(TcpClientPortTest, AServerThatStallsClosesMidSentenceAndComesBack)
{
    const roamtrace::testing::TcpServer server;
    SerialPortOptions options;
    options.name = "tcp://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::string> reports;
    SerialGPSConnection::Environment environment;
    environment.errorReport = [&reports](
                                  const std::string& m, const std::string& e) { reports.push_back(m + ": " + e); };
    roamtrace::testing::FixWaiter events;
    SerialGPSConnection gps(options, &events.queue, nullptr, environment);
    gps.setTimings({ 100, 400, 1000 });
    gps.startReading();

    const int first = server.accept(20000);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(sendAll(first, fixSentences(0) + fixSentences(1)));
    ASSERT_TRUE(events.awaitFixes(2));
    ASSERT_TRUE(events.awaitStatus(SerialGPSConnection::STATUS_NOK)); // stalled
    // Back: as from a serial port, once the chunk that the silence left open is whole, the
    // connection is made anew.
    ASSERT_TRUE(sendAll(first, fixSentences(2) + fixSentences(3)));
    ASSERT_TRUE(events.awaitFixes(4));
    const int second = server.accept(20000);
    ASSERT_GE(second, 0);
    char byte = 0;
    EXPECT_EQ(::recv(first, &byte, 1, 0), 0); // the stalled connection was closed
    ::close(first);
    ASSERT_TRUE(sendAll(second, fixSentences(4) + fixSentences(5).substr(0, 60)));
    ::close(second); // mid-sentence
    // Connected again after the retry wait; the torn sentence gives nothing.
    const int third = server.accept(20000);
    ASSERT_GE(third, 0);
    ASSERT_TRUE(sendAll(third, fixSentences(6)));
    ASSERT_TRUE(events.awaitFixes(6));
    events.drain(200);
    EXPECT_EQ(events.fixTimes, (std::vector<double>{ 120000.0, 120001.0, 120002.0, 120003.0, 120004.0, 120006.0 }));
    // The fixes after the stall too are fixes a tracer records.
    EXPECT_EQ(events.fixStatuses, std::vector<GpsStatus>(6, SerialGPSConnection::STATUS_OK));
    gps.close();
    ::close(third);
    EXPECT_EQ(reports, std::vector<std::string>{ "GPS port: " + options.name + ": the sender closed the connection" });
}

TEST(TcpClientPortTest, FailuresInWords)
{
    const int port = roamtrace::testing::freeLoopbackPort(SOCK_STREAM); // nobody listens there
    const struct {
        std::string name;
        std::string error;
    } rows[] = {
        { "tcp://127.0.0.1:" + std::to_string(port),
            "tcp://127.0.0.1:" + std::to_string(port) + ": Connection refused (is the sender's TCP server on?)" },
        { "tcp://:10110", "tcp://:10110: not a TCP address (tcp://HOST:PORT, the port from 1 to 65535)" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TcpClientPort p(r.name);
        std::string error;
        EXPECT_FALSE(p.open(error));
        EXPECT_EQ(error.substr(0, r.error.size()), r.error);
    }
}

} // namespace
} // namespace roamtrace::gpsutils
