#include "roamtrace/gpsutils/receiver/GpsdPort.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

using Clock = std::chrono::steady_clock;

// gpsd's reports are single lines; a longer "line" means we are not talking to gpsd.
constexpr std::size_t MAX_REPORT_LINE = std::size_t{ 64 } * 1024;

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) {
            return false;
        }
    }
    return true;
}

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The text of a JSON string field in one report line, or empty.
std::string jsonField(std::string_view line, std::string_view key)
{
    const std::string pattern = "\"" + std::string(key) + "\":\"";
    const std::size_t at = line.find(pattern);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string out;
    for (std::size_t i = at + pattern.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
        }
        out += line[i];
    }
    return out;
}

} // namespace

bool GpsdPort::isGpsdName(std::string_view portName)
{
    return startsWithNoCase(portName, SCHEME);
}

std::optional<GpsdPort::Address> GpsdPort::parseName(std::string_view portName)
{
    if (!isGpsdName(portName)) {
        return std::nullopt;
    }
    std::string_view rest = portName.substr(SCHEME.size());
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    Address a;
    std::string_view host = rest;
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
            if (port.empty()) {
                return std::nullopt;
            }
        }
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        if (rest.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt; // an IPv6 address needs its brackets
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.empty()) {
            return std::nullopt;
        }
    }
    if (host.find_first_of(" \t/,{}") != std::string_view::npos) {
        return std::nullopt;
    }
    a.host = host.empty() ? std::string(DEFAULT_HOST) : std::string(host);
    if (!port.empty()) {
        int n = 0;
        const auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
        if (ec != std::errc() || p != port.data() + port.size() || n < 1 || n > 65535) {
            return std::nullopt;
        }
        a.port = n;
    }
    return a;
}

GpsdPort::GpsdPort(std::string portName) : myName(std::move(portName)), myAddress(parseName(myName))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        myWakeRead = fds[0];
        myWakeWrite = fds[1];
    }
}

GpsdPort::~GpsdPort()
{
    close();
    if (myWakeRead >= 0) {
        ::close(myWakeRead);
        ::close(myWakeWrite);
    }
}

std::string GpsdPort::where() const
{
    if (!myAddress) {
        return myName;
    }
    const bool v6 = myAddress->host.find(':') != std::string::npos;
    return "gpsd at " + (v6 ? "[" + myAddress->host + "]" : myAddress->host) + ":" + std::to_string(myAddress->port);
}

void GpsdPort::interrupt()
{
    if (myWakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(myWakeWrite, &c, 1);
    }
}

void GpsdPort::close()
{
    if (myFd >= 0) {
        ::close(myFd);
        myFd = -1;
    }
    myPending.clear();
    myFilter.reset();
}

GpsdPort::Wait GpsdPort::waitFor(short events, int timeoutMs)
{
    pollfd fds[2] = { { myFd, events, 0 }, { myWakeRead, POLLIN, 0 } };
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int r = ::poll(fds, myWakeRead >= 0 ? 2 : 1, remainingMs(deadline));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return Wait::Failed;
        }
        if (r == 0) {
            return Wait::Timeout;
        }
        if (myWakeRead >= 0 && (fds[1].revents & POLLIN) != 0) {
            return Wait::Interrupted;
        }
        return Wait::Ready; // readable, writable, or an error or hang-up that the next call reports
    }
}

bool GpsdPort::connectSocket(int timeoutMs, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(myAddress->port);
    if (const int rc = ::getaddrinfo(myAddress->host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = where() + ": cannot find the host: " + ::gai_strerror(rc);
        return false;
    }
    error = where() + ": no address to connect to";
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        myFd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (myFd < 0) {
            error = where() + ": " + std::strerror(errno);
            continue;
        }
        int rc = ::connect(myFd, ai->ai_addr, ai->ai_addrlen);
        int err = rc == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            const Wait w = waitFor(POLLOUT, timeoutMs);
            if (w == Wait::Interrupted) {
                ::freeaddrinfo(found);
                error = where() + ": interrupted";
                ::close(myFd);
                myFd = -1;
                return false;
            }
            socklen_t len = sizeof err;
            if (w == Wait::Timeout) {
                err = ETIMEDOUT;
            } else if (::getsockopt(myFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                err = errno;
            }
        }
        if (err == 0) {
            ::freeaddrinfo(found);
            return true;
        }
        error = where() + ": " + std::strerror(err) + (err == ECONNREFUSED ? " (is gpsd running?)" : "");
        ::close(myFd);
        myFd = -1;
    }
    ::freeaddrinfo(found);
    return false;
}

bool GpsdPort::awaitReport(std::string_view wanted, int timeoutMs, std::string& error)
{
    const std::string mark = "\"class\":\"" + std::string(wanted) + "\"";
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t scanned = 0;
    for (;;) {
        // Complete lines first: they may hold the answer already.
        for (std::size_t lf; (lf = myPending.find('\n', scanned)) != std::string::npos;) {
            const std::string_view line(myPending.data() + scanned, lf - scanned);
            scanned = lf + 1;
            if (line.empty() || line.front() != '{') {
                continue;
            }
            if (line.find("\"class\":\"ERROR\"") != std::string_view::npos) {
                error = where() + " refused the request: " + jsonField(line, "message");
                return false;
            }
            if (line.find(mark) != std::string_view::npos) {
                myPending.erase(0, scanned);
                return true;
            }
        }
        myPending.erase(0, scanned);
        scanned = 0;
        if (myPending.size() > MAX_REPORT_LINE) {
            error = where() + ": the answer is not gpsd's";
            return false;
        }
        const Wait w = waitFor(POLLIN, remainingMs(deadline));
        if (w == Wait::Interrupted) {
            error = where() + ": interrupted";
            return false;
        }
        if (w == Wait::Timeout) {
            error = where() +
                (wanted == "VERSION" ? ": no greeting within " : ": no answer to the watch request within ") +
                std::to_string(timeoutMs / 1000) + " s (is it gpsd?)";
            return false;
        }
        char chunk[4096];
        const ssize_t n = ::recv(myFd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            error =
                where() + (n == 0 ? std::string(": closed the connection") : ": " + std::string(std::strerror(errno)));
            return false;
        }
        myPending.append(chunk, static_cast<std::size_t>(n));
    }
}

bool GpsdPort::open(std::string& error)
{
    close();
    if (myWakeRead >= 0) {
        char drain[64];
        while (::read(myWakeRead, drain, sizeof drain) > 0) { }
    }
    if (!myAddress) {
        error = myName + ": not a gpsd address (gpsd://HOST:PORT)";
        return false;
    }
    if (!connectSocket(CONNECT_TIMEOUT_MS, error)) {
        return false;
    }
    bool ok = awaitReport("VERSION", GREETING_TIMEOUT_MS, error);
    if (ok) {
        const ssize_t sent = ::send(myFd, WATCH_REQUEST.data(), WATCH_REQUEST.size(), MSG_NOSIGNAL);
        if (sent != static_cast<ssize_t>(WATCH_REQUEST.size())) {
            error = where() + ": cannot send the watch request: " + std::strerror(errno);
            ok = false;
        }
    }
    ok = ok && awaitReport("WATCH", WATCH_TIMEOUT_MS, error);
    if (!ok) {
        close();
        return false;
    }
    // What follows the watch's answer is the stream; the filter starts at a line start.
    myFilter.reset();
    return true;
}

GPSPort::ReadStatus GpsdPort::read(char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (myFd < 0) {
        error = where() + ": not connected";
        return ReadStatus::Failed;
    }
    if (capacity == 0) {
        return ReadStatus::Timeout;
    }
    if (!myPending.empty()) {
        const std::size_t take = std::min(capacity, myPending.size());
        count = myFilter.filter(myPending.data(), take, b);
        myPending.erase(0, take);
        if (count > 0) {
            return ReadStatus::Data;
        }
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const Wait w = waitFor(POLLIN, remainingMs(deadline));
        if (w == Wait::Interrupted) {
            return ReadStatus::Interrupted;
        }
        if (w == Wait::Timeout) {
            return ReadStatus::Timeout;
        }
        if (w == Wait::Failed) {
            error = where() + ": " + std::strerror(errno);
            return ReadStatus::Failed;
        }
        // Filtering in place: the NMEA bytes never outnumber the bytes received.
        const ssize_t n = ::recv(myFd, b, capacity, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n == 0) {
            error = where() + ": gpsd closed the connection";
            return ReadStatus::Failed;
        }
        if (n < 0) {
            error = where() + ": " + std::strerror(errno);
            return ReadStatus::Failed;
        }
        count = myFilter.filter(b, static_cast<std::size_t>(n), b);
        if (count > 0) {
            return ReadStatus::Data;
        }
        if (remainingMs(deadline) == 0) {
            return ReadStatus::Timeout;
        }
    }
}

bool GpsdPort::answers(const std::string& host, int port, int timeoutMs)
{
    const bool v6 = host.find(':') != std::string::npos;
    GpsdPort probe(std::string(SCHEME) + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port));
    if (!probe.myAddress) {
        return false;
    }
    std::string error;
    return probe.connectSocket(timeoutMs, error) && probe.awaitReport("VERSION", timeoutMs, error);
}

} // namespace roamtrace::gpsutils
