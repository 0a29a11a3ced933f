#include "roamtrace/gpsutils/receiver/TcpClientPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

// Reads a connected stream socket as a GPS port does; "closed" words the peer's closing.
[[nodiscard]] GPSPort::ReadStatus readStream(int fd, SocketWaiter& waiter, char* b, std::size_t capacity, int timeoutMs,
    std::size_t& count, const std::string& closed, std::string& error)
{
    using Clock = std::chrono::steady_clock;
    count = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{ fd, POLLIN, 0 };
        const auto w = waiter.wait(std::span(&p, 1), left > 0 ? static_cast<int>(left) : 0);
        if (w == SocketWaiter::Outcome::Interrupted) {
            return GPSPort::ReadStatus::Interrupted;
        }
        if (w == SocketWaiter::Outcome::Timeout) {
            return GPSPort::ReadStatus::Timeout;
        }
        const ssize_t n = w == SocketWaiter::Outcome::Failed ? -1 : ::recv(fd, b, capacity, MSG_DONTWAIT);
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return GPSPort::ReadStatus::Data;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue; // woken without data
        }
        error = n == 0 ? closed : std::string(std::strerror(errno));
        return GPSPort::ReadStatus::Failed;
    }
}

} // namespace

TcpClientPort::TcpClientPort(std::string portName)
    : myName(std::move(portName)), myAddress(NetworkPortName::parse(myName))
{ }

void TcpClientPort::close()
{
    if (myFd >= 0) {
        ::close(myFd);
        myFd = -1;
    }
}

void TcpClientPort::keepAlive(int fd)
{
    const int on = 1;
    const int idle = 10; // s without data before the first probe
    const int interval = 5; // s between probes
    const int probes = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

bool TcpClientPort::open(std::string& error)
{
    close();
    myWaiter.clear();
    if (!myAddress || myAddress->kind != NetworkPortName::Kind::TcpClient) {
        error = myName + ": not a TCP address (" +
            std::string(NetworkPortName::form(NetworkPortName::Kind::TcpClient)) + ", the port from 1 to 65535)";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(myAddress->port);
    if (const int rc = ::getaddrinfo(myAddress->host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = myName + ": cannot find the host: " + ::gai_strerror(rc);
        return false;
    }
    error = myName + ": no address to connect to";
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        myFd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (myFd < 0) {
            error = myName + ": " + std::strerror(errno);
            continue;
        }
        int err = ::connect(myFd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            pollfd p{ myFd, POLLOUT, 0 };
            const auto w = myWaiter.wait(std::span(&p, 1), CONNECT_TIMEOUT_MS);
            socklen_t len = sizeof err;
            if (w == SocketWaiter::Outcome::Interrupted) {
                err = EINTR;
            } else if (w == SocketWaiter::Outcome::Timeout) {
                err = ETIMEDOUT;
            } else if (::getsockopt(myFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                err = errno;
            }
        }
        if (err == 0) {
            ::freeaddrinfo(found);
            keepAlive(myFd);
            return true;
        }
        error = myName + ": " + std::strerror(err) + (err == ECONNREFUSED ? " (is the sender's TCP server on?)" : "");
        close();
        if (err == EINTR) {
            break;
        }
    }
    ::freeaddrinfo(found);
    return false;
}

GPSPort::ReadStatus TcpClientPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (myFd < 0) {
        error = myName + ": not connected";
        return ReadStatus::Failed;
    }
    const ReadStatus rs =
        readStream(myFd, myWaiter, b, capacity, timeoutMs, count, "the sender closed the connection", error);
    if (rs == ReadStatus::Failed) {
        error = myName + ": " + error;
    }
    return rs;
}

} // namespace roamtrace::gpsutils
