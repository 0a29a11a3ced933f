#include "roamtrace/gpsutils/receiver/GpsdPort.h"

#include "roamtrace/gpsutils/receiver/PortNameText.h"
#include "roamtrace/gpsutils/receiver/StreamSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

using Clock = std::chrono::steady_clock;

// gpsd's reports are single lines; a longer "line" means we are not talking to gpsd.
constexpr std::size_t MAX_REPORT_LINE = std::size_t{ 64 } * 1024;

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
    return PortNameText::hasScheme(portName, SCHEME);
}

std::optional<GpsdPort::Address> GpsdPort::parseName(std::string_view portName)
{
    if (!isGpsdName(portName)) {
        return std::nullopt;
    }
    const auto parts = PortNameText::hostPort(portName.substr(SCHEME.size()));
    if (!parts) {
        return std::nullopt;
    }
    Address a;
    a.host = parts->host.empty() ? std::string(DEFAULT_HOST) : std::string(parts->host);
    a.port = parts->port.value_or(DEFAULT_PORT);
    return a;
}

GpsdPort::GpsdPort(std::string portName) : myName(std::move(portName)), myAddress(parseName(myName))
{ }

GpsdPort::~GpsdPort()
{
    close();
}

std::string GpsdPort::where() const
{
    if (!myAddress) {
        return myName;
    }
    return "gpsd at " + PortNameText::bracketed(myAddress->host) + ":" + std::to_string(myAddress->port);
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

bool GpsdPort::connectSocket(int timeoutMs, std::string& error)
{
    return StreamSocket::connect(
        myAddress->host, myAddress->port, myWaiter, timeoutMs, where(), " (is gpsd running?)", myFd, error);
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
        pollfd p{ myFd, POLLIN, 0 };
        const auto w = myWaiter.wait(std::span(&p, 1), remainingMs(deadline));
        if (w == SocketWaiter::Outcome::Interrupted) {
            error = where() + ": interrupted";
            return false;
        }
        if (w == SocketWaiter::Outcome::Timeout) {
            error = where() +
                (wanted == "VERSION" ? ": no greeting within " : ": no answer to the watch request within ") +
                std::to_string(timeoutMs / 1000) + " s (is it gpsd?)";
            return false;
        }
        char chunk[4096];
        std::size_t n = 0;
        const auto got = StreamSocket::receive(myFd, chunk, sizeof chunk, n, where(), "closed the connection", error);
        if (!got) {
            continue;
        }
        if (*got != ReadStatus::Data) {
            return false;
        }
        myPending.append(chunk, n);
    }
}

bool GpsdPort::open(std::string& error)
{
    close();
    myWaiter.clear();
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
        pollfd p{ myFd, POLLIN, 0 };
        if (const auto waited = myWaiter.awaitRead(std::span(&p, 1), deadline, where(), error)) {
            return *waited;
        }
        // Filtering in place: the NMEA bytes never outnumber the bytes received.
        const auto got = StreamSocket::receive(myFd, b, capacity, count, where(), "gpsd closed the connection", error);
        if (got && *got != ReadStatus::Data) {
            return *got;
        }
        count = got ? myFilter.filter(b, count, b) : 0;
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
    GpsdPort probe(std::string(SCHEME) + PortNameText::bracketed(host) + ":" + std::to_string(port));
    if (!probe.myAddress) {
        return false;
    }
    std::string error;
    return probe.connectSocket(timeoutMs, error) && probe.awaitReport("VERSION", timeoutMs, error);
}

} // namespace roamtrace::gpsutils
