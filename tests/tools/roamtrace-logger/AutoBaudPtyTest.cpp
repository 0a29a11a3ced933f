// A receiver whose rate the user never set, on a pseudo-terminal: the harness reads the rate
// the port sets on the terminal and sends valid NMEA only at its true rate, garbled bytes at
// any other, as a serial line does.

#include "tests/support/CommandRun.h"
#include "tests/support/ExpectedFixes.h"
#include "tests/support/LoggerProcess.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Within.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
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

// A receiver at one rate behind a pseudo-terminal reached through a stable link. At its rate
// it plays a recording once from the start (again from the start if the rate changes before
// the end); at any other rate it sends random bytes.
class RateBoundReceiver {
public:
    RateBoundReceiver(fs::path link, speed_t rate, std::string recording)
        : myLink(std::move(link)), myRate(rate), myRecording(std::move(recording))
    {
        char name[256];
        if (::openpty(&myMaster, &mySlave, name, nullptr, nullptr) != 0) {
            return;
        }
        termios t{};
        ::tcgetattr(mySlave, &t);
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B1200); // a rate no port tries: garbage until the port sets its own
        ::cfsetospeed(&t, B1200);
        ::tcsetattr(mySlave, TCSANOW, &t);
        fs::create_symlink(name, myLink);
        myWriter = std::thread([this] { play(); });
    }
    ~RateBoundReceiver()
    {
        myStop = true;
        if (myWriter.joinable()) {
            myWriter.join();
        }
        ::close(myMaster);
        ::close(mySlave);
    }
    RateBoundReceiver(const RateBoundReceiver&) = delete;
    RateBoundReceiver& operator=(const RateBoundReceiver&) = delete;

    bool isOpen() const { return myMaster >= 0; }
    // Whether the recording has been sent whole at the true rate.
    bool hasPlayedAll() const { return myPlayed.load(); }
    // The rates the port was set to, in order, each once per change.
    std::vector<speed_t> ratesSeen()
    {
        std::lock_guard lock(myMutex);
        return myRates;
    }

private:
    void play()
    {
        std::mt19937 random(33);
        std::size_t at = 0;
        while (!myStop) {
            termios t{};
            ::tcgetattr(mySlave, &t); // the rate the port set, on the terminal's other side
            const speed_t rate = ::cfgetispeed(&t);
            {
                std::lock_guard lock(myMutex);
                if (myRates.empty() || myRates.back() != rate) {
                    myRates.push_back(rate);
                }
            }
            char block[64];
            std::size_t n = sizeof block;
            if (rate != myRate) {
                at = 0;
                for (char& c : block) {
                    c = static_cast<char>(random());
                }
            } else if (at < myRecording.size()) {
                n = std::min(sizeof block, myRecording.size() - at);
                std::copy_n(myRecording.data() + at, n, block);
                at += n;
                myPlayed = at == myRecording.size();
            } else {
                n = 0; // played: silent
            }
            if (n > 0 && ::write(myMaster, block, n) < 0) {
                return;
            }
            std::this_thread::sleep_for(10ms); // 6400 bytes/s, the pace of 64000 baud
        }
    }

    fs::path myLink;
    speed_t myRate;
    std::string myRecording;
    int myMaster = -1;
    int mySlave = -1; // held open, to read the rate the port sets
    std::thread myWriter;
    std::atomic<bool> myStop{ false };
    std::atomic<bool> myPlayed{ false };
    std::mutex myMutex;
    std::vector<speed_t> myRates;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

TEST(AutoBaudPtyTest, AReceiverAt9600BaudIsFoundWithoutBeingToldAndGivesEveryFix)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path dir = scratch.path();
    const char* log = "bu353s4";
    const fs::path link = dir / "gps0";
    RateBoundReceiver receiver(link, B9600, fileText(roamtrace::testing::nmeaFixture(std::string(log) + ".log")));
    ASSERT_TRUE(receiver.isOpen());

    // No settings file, no --baud: the port's rate is "auto".
    const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Logger logger(dir / "home",
        { "--port", link.string(), "--fixes", "--min-distance", "0", "--log", (dir / "log.txt").string() }, out,
        dir / "err.txt");
    ::close(out);
    ASSERT_TRUE(logger.spawned);
    const std::vector<roamtrace::testing::Fix> want = roamtrace::testing::expectedFixes(log);
    ASSERT_TRUE(within(60s, [&] { return lines(fileText(dir / "out.txt")).size() >= want.size(); }))
        << fileText(dir / "err.txt");
    EXPECT_EQ(logger.interrupt(), 0) << fileText(dir / "err.txt");

    const std::vector<std::string> got = lines(fileText(dir / "out.txt"));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(roamtrace::testing::agrees(roamtrace::testing::fixFromCsv(got[i]), want[i]));
    }
    // 4800 first, then 9600, which stayed; the rate found is said.
    const std::vector<speed_t> rates = receiver.ratesSeen();
    ASSERT_GE(rates.size(), 3U);
    EXPECT_EQ(rates[1], B4800);
    EXPECT_EQ(rates[2], B9600);
    EXPECT_EQ(rates.back(), B9600);
    EXPECT_NE(fileText(dir / "err.txt").find("GPS source: " + link.string() + ", 9600 baud, found by itself"),
        std::string::npos)
        << fileText(dir / "err.txt");
}

} // namespace
