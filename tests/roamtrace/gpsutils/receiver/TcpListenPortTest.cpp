// A sender that connects to us (a phone app that pushes), on the loopback, through the
// connection as a user's port name opens it.

#include "roamtrace/gpsutils/receiver/TcpListenPort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "tests/support/FixWaiter.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using roamtrace::testing::connectLoopback;
using roamtrace::testing::fixSentences;
using roamtrace::testing::sendAll;

std::vector<double> times(std::initializer_list<int> seconds)
{
    std::vector<double> t;
    for (const int s : seconds) {
        t.push_back(120000.0 + s);
    }
    return t;
}

TEST(TcpListenPortTest, SendersThatCloseMidSentenceStallAndReconnect)
{
    const int port = roamtrace::testing::freeLoopbackPort(SOCK_STREAM);
    SerialPortOptions options;
    options.name = "tcp-listen://:" + std::to_string(port);
    std::vector<std::string> reports;
    SerialGPSConnection::Environment environment;
    environment.errorReport = [&reports](
                                  const std::string& m, const std::string& e) { reports.push_back(m + ": " + e); };
    roamtrace::testing::FixWaiter events;
    SerialGPSConnection gps(options, &events.queue, nullptr, environment);
    gps.setTimings({ 100, 400, 1000 });
    gps.startReading();

    int sender = connectLoopback(port, 20000);
    ASSERT_GE(sender, 0);
    ASSERT_TRUE(sendAll(sender, fixSentences(0) + fixSentences(1) + fixSentences(2).substr(0, 50)));
    ::close(sender); // mid-sentence
    ASSERT_TRUE(events.awaitStatus(SerialGPSConnection::STATUS_NOK));

    // The same sender back, with new sentences: the torn one is not taken for one of them.
    sender = connectLoopback(port, 20000);
    ASSERT_GE(sender, 0);
    ASSERT_TRUE(sendAll(sender, fixSentences(3)));
    ASSERT_TRUE(events.awaitFixes(3));
    // Stalls longer than the connection's silence: not connected, then heard again on the same
    // connection, which is kept, with fixes a tracer records.
    ASSERT_TRUE(events.awaitStatus(SerialGPSConnection::STATUS_NOK));
    const int opened = gps.debugCounter.load();
    ASSERT_TRUE(sendAll(sender, fixSentences(4) + fixSentences(5) + fixSentences(6) + fixSentences(7)));
    ASSERT_TRUE(events.awaitFixes(7));
    EXPECT_EQ(gps.debugCounter.load(), opened);

    // A new connection replaces the old one, which a phone that lost its network never closes.
    const int newer = connectLoopback(port, 20000);
    ASSERT_GE(newer, 0);
    ASSERT_TRUE(sendAll(newer, fixSentences(8) + fixSentences(9)));
    ASSERT_TRUE(events.awaitFixes(9));
    events.drain(200);
    EXPECT_EQ(events.fixTimes, times({ 0, 1, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(events.fixStatuses, std::vector<GpsStatus>(9, SerialGPSConnection::STATUS_OK));
    gps.close();
    ::close(sender);
    ::close(newer);
    EXPECT_EQ(reports, std::vector<std::string>{ "GPS port: " + options.name + ": the sender closed the connection" });
}

TEST(TcpListenPortTest, AMalformedNameIsSaid)
{
    TcpListenPort malformed("tcp-listen://:99999");
    std::string error;
    EXPECT_FALSE(malformed.open(error));
    EXPECT_EQ(error,
        "tcp-listen://:99999: not a TCP listening address (tcp-listen://:PORT or tcp-listen://ADDRESS:PORT, the "
        "port from 1 to 65535)");
}

} // namespace
} // namespace roamtrace::gpsutils
