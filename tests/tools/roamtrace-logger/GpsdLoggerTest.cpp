#include "tests/support/CommandRun.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A stand-in gpsd on a free loopback port that greets, takes the watch and sends one fix.
class FakeGpsd {
public:
    FakeGpsd()
    {
        myFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(myFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(myFd, 4);
        socklen_t len = sizeof a;
        ::getsockname(myFd, reinterpret_cast<sockaddr*>(&a), &len);
        myPort = ntohs(a.sin_port);
        myThread = std::thread([this] { serve(); });
    }
    ~FakeGpsd()
    {
        myThread.join();
        ::close(myFd);
    }
    int port() const { return myPort; }
    std::string watchRequest;

private:
    void send(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
    void serve()
    {
        pollfd p{myFd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) {
            return;
        }
        const int c = ::accept4(myFd, nullptr, nullptr, SOCK_CLOEXEC);
        send(c, "{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n");
        char ch = 0;
        pollfd q{c, POLLIN, 0};
        while (::poll(&q, 1, 5000) == 1 && ::recv(c, &ch, 1, 0) == 1 && ch != '\n') {
            watchRequest += ch;
        }
        send(c, "{\"class\":\"DEVICES\",\"devices\":[]}\r\n{\"class\":\"WATCH\",\"enable\":true,\"nmea\":true}\r\n"
                "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                "{\"class\":\"TPV\",\"mode\":3}\r\n"
                "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66\r\n\n\n\n\n\n\n\n");
        // Holds the connection until the logger goes.
        while (::poll(&q, 1, 5000) == 1 && ::recv(c, &ch, 1, 0) == 1) {
        }
        ::close(c);
    }

    int myFd = -1;
    int myPort = 0;
    std::thread myThread;
};

TEST(GpsdLoggerTest, RecordsFromGpsd)
{
    const fs::path dir = fs::path(ROAMTRACE_BINARY_DIR) / "test-roamtrace-logger" / "gpsd";
    fs::remove_all(dir);
    fs::create_directories(dir);
    roamtrace::testing::CommandRun r;
    {
        FakeGpsd gpsd;
        r = roamtrace::testing::runCommand("ROAMTRACE_HOME='" + (dir / "home").string() +
                                               "' timeout --preserve-status -s INT 2 '" + ROAMTRACE_LOGGER +
                                               "' --port gpsd://127.0.0.1:" + std::to_string(gpsd.port()) +
                                               " --fixes --log '" + (dir / "log.txt").string() + "'",
                                           dir);
        EXPECT_EQ(gpsd.watchRequest, "?WATCH={\"enable\":true,\"nmea\":true}");
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "123519.000,48.1173000,11.5166667,545.40,41.485,84.40,140305\n");
    EXPECT_NE(r.err.find("GPS: fix\n"), std::string::npos) << r.err; // after "no fix" while data flows
    EXPECT_EQ(roamtrace::testing::fileText(dir / "log.txt").size(), 145U); // one track line
}

} // namespace
