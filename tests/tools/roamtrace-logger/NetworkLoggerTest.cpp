// The logger on NMEA over the network, on the loopback: a multiplexer's UDP datagrams, a TCP
// server, and a sender that pushes to a listening logger. Each gives a shared log's fixes.

#include "tests/support/CommandRun.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/LoggerProcess.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Within.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using roamtrace::testing::fileText;
using roamtrace::testing::Logger;
using roamtrace::testing::within;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Every printed fix agrees with the log's expected fixes, and none is missing.
void expectFixesOf(const std::string& log, const std::string& printed)
{
    const std::vector<roamtrace::testing::Fix> want = roamtrace::testing::expectedFixes(log);
    const std::vector<std::string> got = lines(printed);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const roamtrace::testing::Fix fix = roamtrace::testing::fixFromCsv(got[i]);
        EXPECT_TRUE(roamtrace::testing::agrees(fix, want[i]));
        EXPECT_TRUE(roamtrace::testing::knowsTheSame(fix, want[i]));
    }
}

class NetworkLoggerTest : public ::testing::Test {
protected:
    // The logger with --fixes on a port, its fixes in out.txt, its messages in err.txt.
    std::unique_ptr<Logger> start(const std::string& port)
    {
        const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        auto logger = std::make_unique<Logger>(dir / "home",
            std::vector<std::string>{
                "--port", port, "--fixes", "--min-distance", "0", "--log", (dir / "log.txt").string() },
            out, dir / "err.txt");
        ::close(out);
        EXPECT_TRUE(logger->spawned);
        return logger;
    }
    std::string printed() const { return fileText(dir / "out.txt"); }
    std::string said() const { return fileText(dir / "err.txt"); }
    bool printedAll(const std::string& log) const
    {
        return within(30s, [&] { return lines(printed()).size() >= roamtrace::testing::expectedFixes(log).size(); });
    }

    const roamtrace::test::ScratchDir scratch;
    const fs::path dir = scratch.path();
};

TEST_F(NetworkLoggerTest, UdpDatagramsOfAMultiplexer)
{
    const char* log = "bu353s4";
    const int port = roamtrace::testing::freeLoopbackPort(SOCK_DGRAM);
    const auto logger = start("udp://:" + std::to_string(port));
    const roamtrace::testing::UdpSender sender(port);
    // Datagrams before the logger listens are lost, as on a boat: knock until it hears.
    const std::string hello = roamtrace::testing::nmea("GPTXT,01,01,02,hello");
    ASSERT_TRUE(within(20s, [&] {
        static_cast<void>(sender.send(hello)); // none heard yet: knocked again
        return said().find("GPS: no fix\n") != std::string::npos;
    })) << said();
    // One sentence a datagram, at a pace the socket's queue holds.
    std::ifstream in(roamtrace::testing::nmeaFixture(std::string(log) + ".log"), std::ios::binary);
    int sent = 0;
    for (std::string line; std::getline(in, line);) {
        ASSERT_TRUE(sender.send(line + "\n"));
        if (++sent % 20 == 0) {
            std::this_thread::sleep_for(5ms);
        }
    }
    ASSERT_TRUE(printedAll(log)) << said();
    EXPECT_EQ(logger->interrupt(), 0) << said();
    expectFixesOf(log, printed());
}

TEST_F(NetworkLoggerTest, ATcpServerAndASenderThatPushes)
{
    const char* log = "ublox-neo-m9n-nmea";
    const std::string nmea = fileText(roamtrace::testing::nmeaFixture(std::string(log) + ".log"));
    {
        SCOPED_TRACE("tcp://");
        const roamtrace::testing::TcpServer server;
        const auto logger = start("tcp://127.0.0.1:" + std::to_string(server.port()));
        const int client = server.accept(20000);
        ASSERT_GE(client, 0) << said();
        ASSERT_TRUE(roamtrace::testing::sendAll(client, nmea));
        ASSERT_TRUE(printedAll(log)) << said();
        EXPECT_EQ(logger->interrupt(), 0) << said();
        ::close(client);
        expectFixesOf(log, printed());
    }
    {
        SCOPED_TRACE("tcp-listen://");
        const int port = roamtrace::testing::freeLoopbackPort(SOCK_STREAM);
        const auto logger = start("tcp-listen://:" + std::to_string(port));
        const int sender = roamtrace::testing::connectLoopback(port, 20000);
        ASSERT_GE(sender, 0) << said();
        ASSERT_TRUE(roamtrace::testing::sendAll(sender, nmea));
        ::close(sender); // the app stops sharing: the logger waits for it to come back
        ASSERT_TRUE(printedAll(log)) << said();
        EXPECT_EQ(logger->interrupt(), 0) << said();
        expectFixesOf(log, printed());
    }
}

} // namespace
