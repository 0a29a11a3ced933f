#include "roamtrace/gpsutils/receiver/ListeningSockets.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

namespace {

// Binds one address; the socket, or -1 with errno set.
int bindOne(const addrinfo& ai, int socketType)
{
    const int fd = ::socket(ai.ai_family, socketType | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    const int off = 0;
    if (socketType == SOCK_STREAM) {
        // A restarted program takes its port back at once instead of after TIME_WAIT.
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    if (ai.ai_family == AF_INET6) {
        // [::] stands for every address, IPv4 ones too; ::1 is unaffected.
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    if (::bind(fd, ai.ai_addr, ai.ai_addrlen) != 0 || (socketType == SOCK_STREAM && ::listen(fd, 4) != 0)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

} // namespace

bool ListeningSockets::open(const NetworkPortName& name, int socketType, std::string& error)
{
    close();
    const std::string service = std::to_string(name.port);
    const char* const loopback[] = { "127.0.0.1", "::1" };
    const std::size_t hosts = name.onLoopback() ? 2 : 1;
    std::string firstError;
    bool refused = false; // an address this machine has, which could not be bound
    for (std::size_t h = 0; h < hosts; ++h) {
        const char* host = name.onLoopback() ? loopback[h] : name.host.c_str();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = socketType;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* found = nullptr;
        if (const int rc = ::getaddrinfo(host, service.c_str(), &hints, &found); rc != 0) {
            if (firstError.empty()) {
                firstError = std::string("no address ") + host + " on this machine: " + ::gai_strerror(rc);
            }
            continue;
        }
        for (addrinfo* ai = found; ai != nullptr && myCount < MAX; ai = ai->ai_next) {
            const int fd = bindOne(*ai, socketType);
            if (fd >= 0) {
                myFds[myCount++] = fd;
                continue;
            }
            const bool absent = errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT;
            // The first refusal is the one to say; an absent address only when nothing else is.
            if ((!absent && !refused) || firstError.empty()) {
                refused = refused || !absent;
                firstError = std::string("cannot listen on ") + (ai->ai_family == AF_INET6 ? "[" : "") + host +
                    (ai->ai_family == AF_INET6 ? "]" : "") + ":" + service + ": " + std::strerror(errno) +
                    (errno == EADDRINUSE ? " (another program listens there)" : "");
            }
        }
        ::freeaddrinfo(found);
    }
    // Half a loopback is no loopback: a sender on the other half would be heard by another
    // program, or by nobody, without a word.
    if (myCount == 0 || refused) {
        close();
        error = name.toString() + ": " + firstError;
        return false;
    }
    return true;
}

void ListeningSockets::close()
{
    for (std::size_t i = 0; i < myCount; ++i) {
        ::close(myFds[i]);
        myFds[i] = -1;
    }
    myCount = 0;
}

} // namespace roamtrace::gpsutils
