#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/SocketWaiter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// A TCP connection's socket as the ports that read one use it (a sender's server, a sender
// that connects to us, gpsd): connecting within a time that interrupt() can end, keep-alive
// probes, and one read of what arrived. Plain POSIX sockets.
class StreamSocket {
public:
    // Connects to one of host's addresses, waiting at most timeoutMs for each through waiter;
    // fd is the connected non-blocking socket. False with "who: reason" in error, refusedHint
    // added when the host refuses, and fd -1.
    [[nodiscard]] static bool connect(const std::string& host, int port, SocketWaiter& waiter, int timeoutMs,
        const std::string& who, std::string_view refusedHint, int& fd, std::string& error);
    // Probes that find a peer which went away without a word within about 25 s.
    static void keepAlive(int fd);
    // Reads what a ready socket holds: Data with count bytes; Failed with "who: closed" when
    // the peer closed, "who: reason" on an error; absent when it was woken without data.
    [[nodiscard]] static std::optional<GPSPort::ReadStatus> receive(int fd, char* b, std::size_t capacity,
        std::size_t& count, const std::string& who, std::string_view closed, std::string& error);
};

} // namespace roamtrace::gpsutils
