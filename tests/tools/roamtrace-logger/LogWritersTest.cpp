// The logger against other writers and readers of its log: a second recording, pipes and FIFOs
// whose reader goes or never comes, a capture that cannot be written, a port that never
// delivers. Loopback and temporary folders only.

#include "tests/support/CommandRun.h"
#include "tests/support/FakeGpsd.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/Within.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using roamtrace::testing::CommandRun;
using roamtrace::testing::fileText;
using roamtrace::testing::within;
using namespace std::chrono_literals;

namespace {

// Fix i of a walk north, 100 m a fix: its GGA and RMC.
std::string fix(int i)
{
    char t[16];
    char lat[16];
    std::snprintf(t, sizeof t, "12%02d%02d", i / 60 % 60, i % 60);
    std::snprintf(lat, sizeof lat, "%09.4f", 4800.0 + i * 0.054);
    return roamtrace::testing::nmea(
               std::string("GPGGA,") + t + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
        roamtrace::testing::nmea(std::string("GPRMC,") + t + ",A," + lat + ",N,01131.000,E,022.4,000.0,140305,,");
}

class LogWritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = scratch.path();
        fs::create_directories(dir / "home");
        walk = dir / "walk.nmea";
        std::ofstream out(walk, std::ios::binary);
        for (int i = 0; i < 40; ++i) {
            out << fix(i);
        }
    }

    CommandRun run(const std::string& args, const std::string& prefix = "")
    {
        return roamtrace::testing::runCommand(
            "ROAMTRACE_HOME='" + (dir / "home").string() + "' " + prefix + " '" + ROAMTRACE_LOGGER + "' " + args, dir);
    }

    roamtrace::test::ScratchDir scratch;
    fs::path dir;
    fs::path walk;
};

// Whether process pid has ended: gone, or a zombie that no one has reaped yet.
bool hasEnded(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const std::size_t name = line.rfind(')'); // the state follows the parenthesised name
    return name != std::string::npos && line.compare(name + 1, 3, " Z ") == 0;
}

// What a stand-in gpsd answers to the watch: its acknowledgement, then fixes 0 .. count - 1.
std::string gpsdStream(int count)
{
    std::string stream = "{\"class\":\"WATCH\",\"enable\":true,\"nmea\":true}\r\n";
    for (int i = 0; i < count; ++i) {
        stream += fix(i);
    }
    return stream;
}

TEST_F(LogWritersTest, ASecondWriterOfTheLogIsRefusedAndReadersAreNot)
{
    // The first recording holds the log (the lock a recording takes, here held by this test).
    const fs::path log = dir / "tmp.txt";
    ASSERT_EQ(run("--replay '" + walk.string() + "' --fast --min-distance 0 --log '" + log.string() + "'").status, 0);
    const std::string before = fileText(log);
    const int holder = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const CommandRun second =
        run("--replay '" + walk.string() + "' --fast --min-distance 0 --log '" + log.string() + "'");
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_NE(second.err.find("roamtrace-logger: " + log.string() + " is being written by another RoamTrace (pid " +
                  std::to_string(::getpid()) + ")\n"),
        std::string::npos)
        << second.err;
    EXPECT_EQ(fileText(log), before);
    ::close(holder);

    // Two loggers at once on the default log: the second is refused while the first records.
    // The first, a paced replay, may record for up to 20 s; it is ended as by Ctrl-C once the
    // second has been refused.
    const fs::path pidFile = dir / "first.pid";
    const std::string first = "ROAMTRACE_HOME='" + (dir / "home").string() + "' timeout -s INT 20 '" +
        ROAMTRACE_LOGGER + "' --replay '" + walk.string() + "' --min-distance 0 >/dev/null 2>&1 & echo $! >'" +
        pidFile.string() + "'";
    ASSERT_EQ(std::system(first.c_str()), 0);
    const long firstPid = std::stol(fileText(pidFile));
    // It records once its first line is in the log, which it holds from before that line.
    const fs::path defaultLog = dir / "home" / "tmp.txt";
    ASSERT_TRUE(within(10s, [&] { return !fileText(defaultLog).empty(); })) << "the first logger wrote nothing";
    const CommandRun late = run("--replay '" + walk.string() + "' --fast --min-distance 0");
    EXPECT_EQ(late.status, 1) << late.err;
    EXPECT_NE(late.err.find(defaultLog.string() + " is being written by another RoamTrace (pid "), std::string::npos)
        << late.err;
    // timeout hands the interrupt on to the logger and ends with it, before the folder goes.
    ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGINT), 0);
    EXPECT_TRUE(within(10s, [&] { return hasEnded(firstPid); })) << "the first logger did not end on an interrupt";
}

TEST_F(LogWritersTest, StandardOutputWhoseReaderLeavesEndsTheLogger)
{
    // A paced replay (4 fixes a second) into a pipe whose reader takes 10 bytes and goes.
    const auto start = std::chrono::steady_clock::now();
    const CommandRun r = roamtrace::testing::runCommand("bash -c \"ROAMTRACE_HOME='" + (dir / "home").string() +
            "' timeout -s KILL 20 '" + ROAMTRACE_LOGGER + "' --replay '" + walk.string() +
            "' --min-distance 0 --log - | head -c 10 >/dev/null;" + " exit \\${PIPESTATUS[0]}\"",
        dir);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(
        r.err.find("roamtrace-logger: the reader of standard output has gone; the recording ends\n"), std::string::npos)
        << r.err;
    EXPECT_LT(seconds, 5.0);
}

TEST_F(LogWritersTest, AFifoWithoutAReaderIsWaitedForAndTheWaitEndsOnASignal)
{
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* signal : { "INT", "TERM" }) {
        SCOPED_TRACE(signal);
        const CommandRun r = run("--replay '" + walk.string() + "' --fast --log '" + fifo.string() + "'",
            std::string("timeout -s ") + signal + " --preserve-status 1");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(
            r.err.find("roamtrace-logger: the log " + fifo.string() + ": waiting for a reader"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(fifo.string() + ": cannot open for writing: Interrupted system call\n"), std::string::npos)
            << r.err;
    }
    // With a reader, the lines go through the FIFO.
    const std::string reader = "timeout 10 cat '" + fifo.string() + "' >'" + (dir / "read.txt").string() + "' &";
    ASSERT_EQ(std::system(reader.c_str()), 0);
    const CommandRun r =
        run("--replay '" + walk.string() + "' --fast --min-distance 0 --log '" + fifo.string() + "'", "timeout 10");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(within(10s, [&] { return fileText(dir / "read.txt").size() >= 40U * 145U; })); // cat's pace
    EXPECT_EQ(fileText(dir / "read.txt").size(), 40U * 145U);
}

TEST_F(LogWritersTest, ACaptureThatCannotBeWrittenIsSaidOnceAndTheRecordingGoesOn)
{
    fs::create_symlink("/dev/full", dir / "home" / "tmpGPSLog.txt");
    const fs::path log = dir / "log.txt";
    CommandRun r;
    {
        roamtrace::testing::FakeGpsd gpsd(gpsdStream(12));
        r = run("--port " + gpsd.name() + " --capture --min-distance 0 --log '" + log.string() + "'",
            "timeout -s INT --preserve-status 2");
    }
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string said = "roamtrace-logger: GPS capture: " + (dir / "home" / "tmpGPSLog.txt").string() +
        ": No space left on device; capturing stopped, recording goes on\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << "once:\n" << r.err;
    EXPECT_NE(r.err.find("is not complete"), std::string::npos) << r.err;
    EXPECT_EQ(fileText(log).size(), 12U * 145U); // every fix recorded
}

TEST_F(LogWritersTest, APortThatNeverDeliveredFailsAndABadPortNumberIsABadCommandLine)
{
    // A port number nobody listens on: connection refused, and the logger is stopped.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    const std::string refused = "gpsd://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    ::close(s);
    for (const std::string& port : { refused, (dir / "no-such-device").string() }) {
        SCOPED_TRACE(port);
        const CommandRun r = run(
            "--port '" + port + "' --log '" + (dir / "log.txt").string() + "'", "timeout -s INT --preserve-status 1");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("roamtrace-logger: no data came from the port " + port + "\n"), std::string::npos)
            << r.err;
    }
    for (const char* bad : { "gpsd://127.0.0.1:99999", "gpsd://127.0.0.1:0", "gpsd://127.0.0.1:http" }) {
        const CommandRun r = run(std::string("--port ") + bad, "timeout -s KILL 5");
        EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
        EXPECT_NE(r.err.find("not a gpsd address"), std::string::npos) << r.err;
    }
}

} // namespace
