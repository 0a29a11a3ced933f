#include "roamtrace/gpsutils/receiver/GpsdPort.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"
#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/Within.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* FIX = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
                            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66\r\n";
constexpr const char* VERSION =
    "{\"class\":\"VERSION\",\"release\":\"3.22\",\"rev\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n";
constexpr const char* WATCH_ANSWER =
    "{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":\"/dev/ttyUSB0\"}]}\r\n"
    "{\"class\":\"WATCH\",\"enable\":true,\"json\":false,\"nmea\":true}\r\n";

TEST(GpsdPortTest, PortNames)
{
    using A = GpsdPort::Address;
    const struct {
        const char* name;
        std::optional<A> address;
    } rows[] = {
        { "gpsd://localhost:2947", A{ "localhost", 2947 } },
        { "gpsd://", A{ "localhost", 2947 } },
        { "GPSD://pi.local", A{ "pi.local", 2947 } },
        { "gpsd://127.0.0.1:4000/", A{ "127.0.0.1", 4000 } },
        { "gpsd://:4000", A{ "localhost", 4000 } },
        { "gpsd://[::1]:2948", A{ "::1", 2948 } },
        { "gpsd://[::1]", A{ "::1", 2947 } },
        { "gpsd://host:0", std::nullopt },
        { "gpsd://host:65536", std::nullopt },
        { "gpsd://host:", std::nullopt },
        { "gpsd://host:12x", std::nullopt },
        { "gpsd://::1:2947", std::nullopt },
        { "gpsd://[::1", std::nullopt },
        { "gpsd://[]:2947", std::nullopt }, // as every network port name
        { "/dev/ttyUSB0", std::nullopt },
        { "COM6:", std::nullopt },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(GpsdPort::parseName(r.name), r.address) << r.name;
    }
    EXPECT_TRUE(GpsdPort::isGpsdName("gpsd://x"));
    EXPECT_FALSE(GpsdPort::isGpsdName("/dev/gpsd"));
    // The settings line carries the address as the port's name, unchanged.
    SerialPortOptions o;
    o.name = std::string(GpsdPort::DEFAULT_NAME);
    EXPECT_EQ(o.toString(), "{name=gpsd://localhost:2947,rate=auto,bits=8,parity=0,stop=1}");
    EXPECT_EQ(SerialPortOptions::fromString(o.toString()), o);
}

// A loopback TCP listener on a free port, scripted by the test.
class Listener {
public:
    Listener()
    {
        myFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(myFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::bind(myFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(myFd, 4);
        socklen_t len = sizeof a;
        ::getsockname(myFd, reinterpret_cast<sockaddr*>(&a), &len);
        myPort = ntohs(a.sin_port);
    }
    ~Listener() { ::close(myFd); }
    int port() const { return myPort; }
    std::string name() const { return "gpsd://127.0.0.1:" + std::to_string(myPort); }
    // The next client within 5 s, or -1.
    int accept()
    {
        pollfd p{ myFd, POLLIN, 0 };
        if (::poll(&p, 1, 5000) != 1) {
            return -1;
        }
        return ::accept4(myFd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int myFd = -1;
    int myPort = 0;
};

void sendText(int fd, const std::string& s)
{
    ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// Reads one request line from the client within 5 s.
std::string requestLine(int fd)
{
    std::string line;
    char c = 0;
    pollfd p{ fd, POLLIN, 0 };
    while (::poll(&p, 1, 5000) == 1 && ::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') {
            break;
        }
    }
    return line;
}

// Collects the events of a connection from its reading thread.
class Collector : public ReceiverListener {
public:
    void onEvent(const ReceiverEvent& e) override
    {
        std::lock_guard lock(myMutex);
        events.push_back(e);
        myChanged.notify_all();
    }
    // Waits up to 10 s until pred holds over the events so far.
    bool waitFor(const std::function<bool(const std::vector<ReceiverEvent>&)>& pred)
    {
        std::unique_lock lock(myMutex);
        return myChanged.wait_for(lock, 10s, [&] { return pred(events); });
    }
    std::vector<ReceiverEvent> fixes()
    {
        std::lock_guard lock(myMutex);
        std::vector<ReceiverEvent> out;
        for (const auto& e : events) {
            if (e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK) {
                out.push_back(e);
            }
        }
        return out;
    }
    std::vector<ReceiverEvent> points()
    {
        std::lock_guard lock(myMutex);
        std::vector<ReceiverEvent> out;
        for (const auto& e : events) {
            if (e.type == ReceiverEvent::NEWPOINT) {
                out.push_back(e);
            }
        }
        return out;
    }
    std::vector<GpsStatus> statuses()
    {
        std::lock_guard lock(myMutex);
        std::vector<GpsStatus> out;
        for (const auto& e : events) {
            if (e.type == ReceiverEvent::STATUSCHANGED) {
                out.push_back(e.status);
            }
        }
        return out;
    }

    std::vector<ReceiverEvent> events;

private:
    std::mutex myMutex;
    std::condition_variable myChanged;
};

int countFixes(const std::vector<ReceiverEvent>& events)
{
    int n = 0;
    for (const auto& e : events) {
        n += e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK ? 1 : 0;
    }
    return n;
}

TEST(GpsdPortTest, WatchesDropsReportsAndReconnectsAfterLoss)
{
    Listener server;
    Collector events;
    SerialPortOptions options;
    options.name = server.name();
    SerialGPSConnection gps(options, &events); // the port comes from the name
    SerialGPSConnection::Timings t;
    t.retryMs = 50;
    t.silenceMs = 2000;
    gps.setTimings(t);
    gps.startReading();

    for (int round = 0; round < 2; ++round) {
        const int client = server.accept();
        ASSERT_GE(client, 0) << "round " << round;
        sendText(client, VERSION);
        EXPECT_EQ(requestLine(client), GpsdPort::WATCH_REQUEST);
        // The stream begins in the same packet as the watch's answer; gpsd's own reports come
        // between the sentences and one is split across packets.
        sendText(client, std::string(WATCH_ANSWER) + "$GPGSV,1,1,00*79\r\n{\"class\":\"TPV\",\"mode\":3,");
        sendText(client, "\"tag\":\"$GPGGA*\"}\r\n" + std::string(FIX) + std::string(6, '\n'));
        ASSERT_TRUE(events.waitFor([&](const auto& e) { return countFixes(e) == round + 1; })) << "round " << round;
        ::close(client); // gpsd goes away: the connection reports it and tries again
        ASSERT_TRUE(events.waitFor([&](const auto&) { return gps.status.load() == SerialGPSConnection::STATUS_NOK; }));
    }
    gps.close();
    const auto fixes = events.fixes();
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_NEAR(fixes[0].point.lat, 48.1173, 1e-9);
    EXPECT_NEAR(fixes[0].point.altSeaLevel, 545.4, 1e-9);
    // Data without a fix first, then the fix, then the loss; twice.
    const std::vector<GpsStatus> expected = { SerialGPSConnection::STATUS_GPSLOST, SerialGPSConnection::STATUS_OK,
        SerialGPSConnection::STATUS_NOK, SerialGPSConnection::STATUS_GPSLOST, SerialGPSConnection::STATUS_OK,
        SerialGPSConnection::STATUS_NOK };
    EXPECT_EQ(events.statuses(), expected);
}

// Fix i of a walk: GGA and RMC of second i.
std::string walkFix(int i)
{
    char t[16];
    std::snprintf(t, sizeof t, "1235%02d", i % 60);
    return roamtrace::testing::nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
        roamtrace::testing::nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W");
}

TEST(GpsdPortTest, EveryFixReadBeforeALostConnectionIsKept)
{
    // gpsd goes away in the middle of a sentence after 3 fixes (fewer than a chunk of 8 lines)
    // and after 7 (one chunk, then 3 fixes more): every whole fix sent reaches the listener
    // with the status of a fix, before the loss is told.
    for (const int sent : { 3, 7 }) {
        SCOPED_TRACE(sent);
        Listener server;
        Collector events;
        SerialPortOptions options;
        options.name = server.name();
        SerialGPSConnection gps(options, &events);
        SerialGPSConnection::Timings t;
        t.retryMs = 5000; // one connection only
        t.silenceMs = 2000;
        gps.setTimings(t);
        gps.startReading();
        const int client = server.accept();
        ASSERT_GE(client, 0);
        sendText(client, VERSION);
        EXPECT_EQ(requestLine(client), GpsdPort::WATCH_REQUEST);
        sendText(client, WATCH_ANSWER);
        for (int i = 0; i < sent; ++i) {
            sendText(client, walkFix(i)); // a fix a packet, as a receiver sends them
            std::this_thread::sleep_for(10ms); // the receiver's pace keeps the packets apart
        }
        sendText(client, "$GPGGA,1235");
        ::close(client);
        ASSERT_TRUE(events.waitFor([&](const auto& e) {
            return !e.empty() && e.back().type == ReceiverEvent::STATUSCHANGED &&
                e.back().status == SerialGPSConnection::STATUS_NOK;
        }));
        gps.close();
        EXPECT_EQ(events.fixes().size(), static_cast<std::size_t>(sent));
    }
}

TEST(GpsdPortTest, FailuresInWords)
{
    std::string error;
    {
        int port = 0;
        {
            Listener gone; // a port that was free a moment ago
            port = gone.port();
        }
        GpsdPort p("gpsd://127.0.0.1:" + std::to_string(port));
        EXPECT_FALSE(p.open(error));
        EXPECT_NE(error.find("gpsd at 127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
        EXPECT_NE(error.find("is gpsd running?"), std::string::npos) << error;
        EXPECT_FALSE(GpsdPort::answers("127.0.0.1", port, 200));
    }
    {
        GpsdPort p("gpsd://host:99999");
        EXPECT_FALSE(p.open(error));
        EXPECT_NE(error.find("not a gpsd address"), std::string::npos) << error;
    }
    {
        // Something that is not gpsd: it answers the greeting with text of its own.
        Listener server;
        std::thread fake([&] {
            const int c = server.accept();
            sendText(c, "SSH-2.0-OpenSSH_9.2\r\n");
            ::close(c);
        });
        GpsdPort p(server.name());
        EXPECT_FALSE(p.open(error));
        EXPECT_NE(error.find("gpsd at 127.0.0.1"), std::string::npos) << error;
        fake.join();
    }
    {
        // gpsd refuses the watch.
        Listener server;
        std::thread fake([&] {
            const int c = server.accept();
            sendText(c, VERSION);
            requestLine(c);
            sendText(c, "{\"class\":\"ERROR\",\"message\":\"Unrecognized request\"}\r\n");
            requestLine(c);
            ::close(c);
        });
        GpsdPort p(server.name());
        EXPECT_FALSE(p.open(error));
        EXPECT_NE(error.find("refused the request: Unrecognized request"), std::string::npos) << error;
        fake.join();
    }
    {
        // A greeting answers the probe; interrupt() ends a read at once.
        Listener server;
        std::thread fake([&] {
            int c = server.accept();
            sendText(c, VERSION);
            ::close(c);
            c = server.accept();
            sendText(c, VERSION);
            requestLine(c);
            sendText(c, WATCH_ANSWER);
            requestLine(c); // until the port closes
            ::close(c);
        });
        EXPECT_TRUE(GpsdPort::answers("127.0.0.1", server.port(), 2000));
        GpsdPort p(server.name());
        ASSERT_TRUE(p.open(error)) << error;
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms); // the other thread's interrupt comes while the read waits
            p.interrupt();
        });
        char b[64];
        std::size_t n = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.read(b, sizeof b, 10000, n, error), GPSPort::ReadStatus::Interrupted);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        stopper.join();
        p.close();
        fake.join();
    }
}

// ---- Against the real gpsd: gpsfake serves a receiver log through it on a loopback port. ----

fs::path nmeaFixture(const std::string& name)
{
    return fs::path(ROAMTRACE_SOURCE_DIR) / "tests/fixtures/nmea" / name;
}

bool onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t colon = dirs.find(':', start);
        const std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return false;
}

// gpsfake and the gpsd it starts, in a process group of their own so that both end with the test.
class GpsFake {
public:
    // Stepped (-i): one line of our input per sentence, so that nothing is fed before we
    // watch. Otherwise it streams at once, a sentence every 10 ms. -W 1: it ends one second
    // after the last sentence.
    GpsFake(int port, const fs::path& log, const fs::path& output, bool stepped)
    {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        myPid = ::fork();
        if (myPid == 0) {
            ::setpgid(0, 0);
            ::dup2(in[0], 0);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            const std::string p = std::to_string(port);
            if (stepped) {
                ::execlp("gpsfake", "gpsfake", "-P", p.c_str(), "-1", "-i", "-W", "1", log.c_str(), nullptr);
            } else {
                ::execlp("gpsfake", "gpsfake", "-P", p.c_str(), "-1", "-c", "0.01", "-W", "1", log.c_str(), nullptr);
            }
            ::_exit(127);
        }
        ::setpgid(myPid, myPid);
        ::close(in[0]);
        myInput = in[1];
    }
    ~GpsFake()
    {
        if (myInput >= 0) {
            ::close(myInput);
        }
        if (myPid > 0 && !hasEnded) {
            ::kill(-myPid, SIGINT); // gpsfake stops its gpsd on the way out
            if (!waitEnd(5000)) {
                ::kill(-myPid, SIGKILL);
                waitEnd(5000);
            }
        }
        if (myPid > 0) {
            ::kill(-myPid, SIGKILL); // any gpsd left behind in the group
        }
    }
    bool started() const { return myPid > 0; }
    // Lets gpsfake feed n sentences.
    void feed(std::size_t n)
    {
        const std::string lines(n, '\n');
        [[maybe_unused]] const auto w = ::write(myInput, lines.data(), lines.size());
    }
    bool waitEnd(int ms)
    {
        for (int waited = 0; waited < ms && !hasEnded; waited += 20) {
            int status = 0;
            if (::waitpid(myPid, &status, WNOHANG) == myPid) {
                hasEnded = true;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return hasEnded;
    }

private:
    pid_t myPid = -1;
    int myInput = -1;
    bool hasEnded = false;
};

// A port for a server that another program will open: free now, and outside the kernel's
// ephemeral range (ip_local_port_range, 32768 and up by default), so that no other test's socket
// of port 0 can be handed the same number before that program binds it.
int freeLoopbackPort()
{
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = range(pick);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free) {
            return port;
        }
    }
    Listener l;
    return l.port();
}

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks gpsd for its devices every 200 ms until one is open, for at most 15 s.
bool waitForDevice(int fd)
{
    std::string seen;
    for (int i = 0; i < 75; ++i) {
        sendText(fd, "?DEVICES;\n");
        pollfd p{ fd, POLLIN, 0 };
        while (::poll(&p, 1, 200) == 1) {
            char b[4096];
            const ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0) {
                return false;
            }
            seen.append(b, static_cast<std::size_t>(n));
        }
        for (std::size_t at = 0; (at = seen.find("{\"class\":\"DEVICES\"", at)) != std::string::npos; ++at) {
            const std::size_t end = seen.find('\n', at);
            if (end != std::string::npos && seen.substr(at, end - at).find("\"activated\":\"") != std::string::npos) {
                return true;
            }
        }
        seen.clear();
    }
    return false;
}

// A gpsd port that tells when it has opened: greeted, and its watch answered.
class OpenTellingPort : public GPSPort {
public:
    OpenTellingPort(const std::string& name, std::atomic<bool>& opened) : myPort(name), myOpened(opened) { }
    bool open(std::string& error) override
    {
        const bool ok = myPort.open(error);
        if (ok) {
            myOpened = true;
        }
        return ok;
    }
    ReadStatus read(char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override
    {
        return myPort.read(b, capacity, timeoutMs, count, error);
    }
    void close() override { myPort.close(); }
    void interrupt() override { myPort.interrupt(); }
    std::string describe() const override { return myPort.describe(); }

private:
    GpsdPort myPort;
    std::atomic<bool>& myOpened;
};

// The fixes of a log replayed straight into the decoder.
std::vector<ReceiverEvent> directFixes(const fs::path& log)
{
    Collector events;
    SerialGPSConnection gps(SerialPortOptions{}, &events, std::make_unique<ReplayFilePort>(log, true));
    gps.startReading();
    for (int i = 0; i < 500 && !gps.isFinished(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    gps.close();
    return events.points();
}

TEST(GpsdPortTest, RealGpsdFixesEqualDirectReplay)
{
    if (!onPath("gpsfake")) {
        GTEST_SKIP() << "gpsfake not installed (package gpsd-clients)";
    }
    ::signal(SIGPIPE, SIG_IGN);
    const roamtrace::test::ScratchDir scratch;
    // gpsfake 3.22 cannot single-step a log whose first sentence it does not take for NMEA
    // (firefly-II: every GGA fails its checksum); that one is streamed, and gpsd may have
    // passed its sentences on before the connection watches: the fixes that arrive are the last
    // ones of the direct replay, in order.
    const struct {
        const char* name;
        bool stepped;
    } logs[] = { { "bu353s4.log", true }, { "mt3339.log", true }, { "garmin-10x.log", true },
        { "ublox-neo-m9n-nmea.log", true }, { "magellan-ec10.log", true }, { "firefly-II.log", false } };
    std::size_t total = 0;
    for (const auto& [name, stepped] : logs) {
        SCOPED_TRACE(name);
        const fs::path log = nmeaFixture(name);
        ASSERT_TRUE(fs::exists(log)) << log;
        const auto expected = directFixes(log);

        // gpsfake's own start-up (gpsd listening, then handed its fake receiver) can miss on a
        // loaded machine: that harness step is tried up to three times, each on a port of its own.
        // What is under test, the fixes that come through, is judged once.
        int port = -1;
        int watcher = -1;
        std::unique_ptr<GpsFake> fakeRun;
        std::string setupFailure;
        for (int attempt = 0; attempt < 3 && watcher < 0; ++attempt) {
            port = freeLoopbackPort();
            fakeRun = std::make_unique<GpsFake>(
                port, log, scratch / (std::string(name) + ".gpsfake" + std::to_string(attempt) + ".txt"), stepped);
            if (!fakeRun->started()) {
                setupFailure = "gpsfake did not start";
                continue;
            }
            bool listening = false;
            for (int i = 0; i < 200 && !listening; ++i) {
                listening = GpsdPort::answers("127.0.0.1", port, 200);
                if (!listening) {
                    std::this_thread::sleep_for(50ms);
                }
            }
            if (!listening) {
                setupFailure = "gpsd did not start on port " + std::to_string(port);
                continue;
            }
            // gpsfake hands gpsd its fake receiver a moment after gpsd starts; a watch makes
            // gpsd open it, and ?DEVICES answers once it is open (and probed).
            const int fd = connectLoopback(port);
            if (fd < 0) {
                setupFailure = "no connection to gpsd on port " + std::to_string(port);
                continue;
            }
            sendText(fd, std::string(GpsdPort::WATCH_REQUEST));
            if (stepped && !waitForDevice(fd)) {
                ::close(fd);
                setupFailure = "gpsd did not open the fake receiver";
                continue;
            }
            watcher = fd;
        }
        ASSERT_GE(watcher, 0) << setupFailure;
        GpsFake& fake = *fakeRun;

        Collector events;
        SerialPortOptions options;
        options.name = "gpsd://127.0.0.1:" + std::to_string(port);
        std::atomic<bool> opened{ false };
        SerialGPSConnection gps(options, &events, std::make_unique<OpenTellingPort>(options.name, opened));
        SerialGPSConnection::Timings t;
        t.retryMs = 100;
        gps.setTimings(t);
        gps.startReading();
        // The status changes only once NMEA flows, so the connection is greeted and has its watch
        // answered before the receiver speaks.
        if (stepped) {
            ASSERT_TRUE(roamtrace::testing::within(10s, [&] { return opened.load(); }))
                << "the connection did not open on gpsd";
        }
        std::ifstream in(log);
        std::size_t lines = 0;
        for (std::string l; std::getline(in, l);) {
            ++lines;
        }
        fake.feed(lines + 10);
        ASSERT_TRUE(fake.waitEnd(60000)) << "gpsfake did not finish";
        // gpsfake ends once it has sent its last line; on a loaded machine gpsd and the reading
        // thread may still be passing the last fixes on, so a stepped log waits for all of them.
        if (stepped) {
            static_cast<void>(
                roamtrace::testing::within(20s, [&] { return events.points().size() >= expected.size(); }));
        }
        gps.close();
        ::close(watcher);

        // Every point event, status aside: the last ones come as gpsd goes away.
        const auto got = events.points();
        std::size_t skip = 0; // of a streamed log, the fixes gpsd passed on before the watch
        if (!stepped) {
            ASSERT_LE(got.size(), expected.size()); // how many arrive depends on gpsd's timing
            skip = expected.size() - got.size();
        } else {
            ASSERT_EQ(got.size(), expected.size());
        }
        total += got.size();
        for (std::size_t i = 0; i < got.size(); ++i) {
            const MeasuredPoint& a = got[i].point;
            const MeasuredPoint& b = expected[i + skip].point;
            EXPECT_EQ(a.time, b.time) << i;
            EXPECT_EQ(a.date, b.date) << i;
            EXPECT_EQ(a.lat, b.lat) << i;
            EXPECT_EQ(a.lon, b.lon) << i;
            EXPECT_EQ(a.altSeaLevel, b.altSeaLevel) << i;
            EXPECT_EQ(a.speed, b.speed) << i;
            EXPECT_EQ(a.heading, b.heading) << i;
        }
    }
    EXPECT_GT(total, 100u); // the logs with fixes gave them
}

} // namespace
} // namespace roamtrace::gpsutils
