#include "roamtrace/gpsutils/receiver/StreamSocket.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <span>
#include <sys/socket.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

bool StreamSocket::connect(const std::string& host, int port, SocketWaiter& waiter, int timeoutMs,
    const std::string& who, std::string_view refusedHint, int& fd, std::string& error)
{
    fd = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = who + ": cannot find the host: " + ::gai_strerror(rc);
        return false;
    }
    error = who + ": no address to connect to";
    for (addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            error = who + ": " + std::strerror(errno);
            continue;
        }
        int err = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            pollfd p{ fd, POLLOUT, 0 };
            const auto w = waiter.wait(std::span(&p, 1), timeoutMs);
            socklen_t len = sizeof err;
            if (w == SocketWaiter::Outcome::Interrupted) {
                err = EINTR;
            } else if (w == SocketWaiter::Outcome::Timeout) {
                err = ETIMEDOUT;
            } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
                err = errno;
            }
        }
        if (err == 0) {
            ::freeaddrinfo(found);
            return true;
        }
        ::close(fd);
        fd = -1;
        if (err == EINTR) {
            error = who + ": interrupted";
            break;
        }
        error = who + ": " + std::strerror(err) + (err == ECONNREFUSED ? std::string(refusedHint) : "");
    }
    ::freeaddrinfo(found);
    return false;
}

void StreamSocket::keepAlive(int fd)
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

std::optional<GPSPort::ReadStatus> StreamSocket::receive(int fd, char* b, std::size_t capacity, std::size_t& count,
    const std::string& who, std::string_view closed, std::string& error)
{
    const ssize_t n = ::recv(fd, b, capacity, MSG_DONTWAIT);
    if (n > 0) {
        count = static_cast<std::size_t>(n);
        return GPSPort::ReadStatus::Data;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return std::nullopt;
    }
    error = who + ": " + (n == 0 ? std::string(closed) : std::string(std::strerror(errno)));
    return GPSPort::ReadStatus::Failed;
}

} // namespace roamtrace::gpsutils
