// The logger at a live receiver's pace: a paced replay into a FIFO or a pipe, where every
// line is synced as it is written, and a port that sends nothing but junk. The logger runs as
// a child of the test, which waits for what it writes and ends it as Ctrl-C would.

#include "tests/support/CommandRun.h"
#include "tests/support/LoggerProcess.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Within.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using roamtrace::testing::fileText;
using roamtrace::testing::within;
using namespace std::chrono_literals;
using roamtrace::testing::Logger;

namespace {

constexpr int FIXES = 8;
constexpr std::size_t LINE = 145; // a track line and its line feed

// A receiver walking north, 100 m a fix.
fs::path walkNorth(const fs::path& dir)
{
    const fs::path file = dir / "walk.nmea";
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < FIXES; ++i) {
        char t[16];
        char lat[16];
        std::snprintf(t, sizeof t, "1200%02d", i);
        std::snprintf(lat, sizeof lat, "%09.4f", 4800.0 + i * 0.054);
        out << roamtrace::testing::nmea(
                   std::string("GPGGA,") + t + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,")
            << roamtrace::testing::nmea(
                   std::string("GPRMC,") + t + ",A," + lat + ",N,01131.000,E,022.4,000.0,140305,,");
    }
    return file;
}

// The lines a fast replay of the walk writes into a regular file: what a paced one must deliver.
std::string expectedLines(const fs::path& dir, const fs::path& walk)
{
    const fs::path log = dir / "expected.txt";
    const roamtrace::testing::CommandRun r =
        roamtrace::testing::runCommand("ROAMTRACE_HOME='" + (dir / "home").string() + "' '" + ROAMTRACE_LOGGER +
                "' --replay '" + walk.string() + "' --fast --min-distance 0 --log '" + log.string() + "'",
            dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return fileText(log);
}

TEST(LiveStreamsTest, APacedLogIntoAFifoOrAPipeDeliversEveryLineAndEndsWell)
{
    const roamtrace::test::ScratchDir dir;
    const fs::path walk = walkNorth(dir.path());
    const std::string want = expectedLines(dir.path(), walk);
    ASSERT_EQ(want.size(), FIXES * LINE);

    // The log a FIFO, read by cat into a file.
    {
        const fs::path fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const fs::path read = dir / "read.txt";
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        Logger logger(dir / "home", { "--replay", walk.string(), "--min-distance", "0", "--log", fifo.string() },
            devNull, dir / "fifo-err.txt");
        ::close(devNull);
        ASSERT_TRUE(logger.spawned);
        const std::string reader = "timeout 60 cat '" + fifo.string() + "' >'" + read.string() + "' &";
        ASSERT_EQ(std::system(reader.c_str()), 0);
        ASSERT_TRUE(within(30s, [&] { return fileText(read).size() >= want.size(); }))
            << fileText(dir / "fifo-err.txt");
        EXPECT_EQ(logger.interrupt(), 0) << fileText(dir / "fifo-err.txt");
        const std::string err = fileText(dir / "fifo-err.txt");
        EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
        EXPECT_EQ(err.find("could not be written"), std::string::npos) << err;
        EXPECT_EQ(fileText(read).substr(0, want.size()), want);
    }

    // The log on standard output, a pipe this test reads.
    {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        Logger logger(dir / "home", { "--replay", walk.string(), "--min-distance", "0", "--log", "-" }, ends[1],
            dir / "pipe-err.txt");
        ::close(ends[1]);
        ASSERT_TRUE(logger.spawned);
        std::string got;
        char block[4096];
        while (got.size() < want.size()) {
            const ssize_t n = ::read(ends[0], block, sizeof block);
            if (n <= 0) {
                break;
            }
            got.append(block, static_cast<std::size_t>(n));
        }
        const int status = logger.interrupt();
        while (true) { // what it wrote until it ended
            const ssize_t n = ::read(ends[0], block, sizeof block);
            if (n <= 0) {
                break;
            }
            got.append(block, static_cast<std::size_t>(n));
        }
        ::close(ends[0]);
        const std::string err = fileText(dir / "pipe-err.txt");
        EXPECT_EQ(status, 0) << err;
        EXPECT_EQ(err.find("cannot write"), std::string::npos) << err;
        ASSERT_GE(got.size(), want.size()) << err;
        EXPECT_EQ(got.substr(0, want.size()), want);
        EXPECT_EQ(got.size() % LINE, 0U); // whole lines only
    }
}

TEST(LiveStreamsTest, APortOfJunkIsReadWithoutTakingItForFixesAndIsSaidNotNMEA)
{
    // /dev/zero sends as fast as it is read; random bytes hold a '$' now and then: what a wrong
    // baud rate looks like.
    const roamtrace::test::ScratchDir dir;
    for (const std::string port : { "/dev/zero", "/dev/urandom" }) {
        SCOPED_TRACE(port);
        const fs::path log = dir / "log.txt";
        const fs::path errFile = dir / "err.txt";
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        Logger logger(dir / "home", { "--port", port, "--baud", "4800", "--min-distance", "0", "--log", log.string() },
            devNull, errFile);
        ::close(devNull);
        ASSERT_TRUE(logger.spawned);
        // Bytes come, but no sentence: said within a few seconds.
        const std::string notNmea =
            "roamtrace-logger: GPS data: data from " + port + " is not NMEA: check the baud rate\n";
        ASSERT_TRUE(within(20s, [&] { return fileText(errFile).find(notNmea) != std::string::npos; }))
            << fileText(errFile);
        EXPECT_EQ(logger.interrupt(), 0) << fileText(errFile);
        // Heard, never a fix (after the notice that, without logind, the device may sleep).
        std::string err = fileText(errFile);
        if (err.starts_with("roamtrace-logger: the device may sleep during a recording")) {
            err.erase(0, err.find('\n') + 1);
        }
        EXPECT_EQ(err, "GPS: no fix\nGPS source: " + port + ", 4800 baud; 0 satellites in view, 0 used\n" + notNmea);
        EXPECT_EQ(fileText(log), ""); // no point from junk
    }
}

} // namespace
