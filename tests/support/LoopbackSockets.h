#pragma once

#include "tests/support/NmeaSentence.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace roamtrace::testing {

// Loopback sockets for the network ports' tests: every address is 127.0.0.1 or ::1.

// A port that nothing used a moment ago, of the given socket type, on 127.0.0.1 and ::1.
inline int freeLoopbackPort(int socketType)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_INET, socketType | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        const int port = ntohs(a.sin_port);
        // The same number must be free on ::1 too, for a port that listens on both.
        const int fd6 = ::socket(AF_INET6, socketType | SOCK_CLOEXEC, 0);
        sockaddr_in6 b{};
        b.sin6_family = AF_INET6;
        b.sin6_addr = in6addr_loopback;
        b.sin6_port = htons(static_cast<uint16_t>(port));
        const bool free6 = fd6 < 0 || ::bind(fd6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
        ::close(fd);
        if (fd6 >= 0) {
            ::close(fd6);
        }
        if (free6) {
            return port;
        }
    }
    return 0;
}

// A UDP sender on the loopback of one family, to one port.
class UdpSender {
public:
    UdpSender(int port, bool ipv6 = false) : myV6(ipv6)
    {
        myFd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (ipv6) {
            myTo6.sin6_family = AF_INET6;
            myTo6.sin6_addr = in6addr_loopback;
            myTo6.sin6_port = htons(static_cast<uint16_t>(port));
        } else {
            myTo.sin_family = AF_INET;
            myTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            myTo.sin_port = htons(static_cast<uint16_t>(port));
        }
    }
    ~UdpSender() { ::close(myFd); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    bool send(const std::string& datagram) const
    {
        const sockaddr* to =
            myV6 ? reinterpret_cast<const sockaddr*>(&myTo6) : reinterpret_cast<const sockaddr*>(&myTo);
        const socklen_t len = myV6 ? sizeof myTo6 : sizeof myTo;
        return ::sendto(myFd, datagram.data(), datagram.size(), 0, to, len) == static_cast<ssize_t>(datagram.size());
    }

private:
    bool myV6;
    int myFd = -1;
    sockaddr_in myTo{};
    sockaddr_in6 myTo6{};
};

// A TCP connection to a loopback port, or -1; waits up to timeoutMs for a listener to appear.
inline int connectLoopback(int port, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            return fd;
        }
        ::close(fd);
        ::usleep(20000);
    }
    return -1;
}

inline bool sendAll(int fd, const std::string& bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// A TCP server on a free loopback port (127.0.0.1) that accepts one client at a time.
class TcpServer {
public:
    TcpServer()
    {
        myFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        ::setsockopt(myFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::bind(myFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(myFd, 4);
        socklen_t len = sizeof a;
        ::getsockname(myFd, reinterpret_cast<sockaddr*>(&a), &len);
        myPort = ntohs(a.sin_port);
    }
    ~TcpServer() { ::close(myFd); }
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    int port() const { return myPort; }
    // The next client's connection, or -1 when none came within timeoutMs.
    int accept(int timeoutMs) const
    {
        pollfd p{ myFd, POLLIN, 0 };
        if (::poll(&p, 1, timeoutMs) != 1) {
            return -1;
        }
        return ::accept4(myFd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int myFd = -1;
    int myPort = 0;
};

// The GGA and RMC of one fix at 12:mm:ss of second s, at a latitude that tells the fixes apart.
inline std::string fixSentences(int s)
{
    char t[16];
    std::snprintf(t, sizeof t, "12%02d%02d.00", s / 60 % 60, s % 60);
    char lat[16];
    std::snprintf(lat, sizeof lat, "48%02d.000", s % 60);
    return nmea(std::string("GPGGA,") + t + "," + lat + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
        nmea(std::string("GPRMC,") + t + ",A," + lat + ",N,01131.000,E,022.4,084.4,140305,003.1,W");
}

} // namespace roamtrace::testing
