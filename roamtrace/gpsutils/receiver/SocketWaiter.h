#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <poll.h>
#include <span>
#include <string>

namespace roamtrace::gpsutils {

// The wait of a network port's reading thread on its sockets, which interrupt() ends from any
// thread (through a pipe), so that closing a connection never waits for a sender.
class SocketWaiter {
public:
    enum class Outcome { Ready, Timeout, Interrupted, Failed };
    static constexpr std::size_t MAX_SOCKETS = 7;

    SocketWaiter();
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    void interrupt();
    // Forgets an interruption: at open(), which starts afresh.
    void clear();
    // Waits at most timeoutMs until one of fds (at most MAX_SOCKETS, fd -1 ignored) shows one of
    // its events; their revents are set on Ready. errno tells a Failed wait.
    [[nodiscard]] Outcome wait(std::span<pollfd> fds, int timeoutMs);
    // A port's read waiting until deadline: absent when a socket is ready (revents set), else
    // what the read returns: Interrupted, Timeout, or Failed with "NAME: reason" in error.
    [[nodiscard]] std::optional<GPSPort::ReadStatus> awaitRead(std::span<pollfd> fds,
        std::chrono::steady_clock::time_point deadline, const std::string& name, std::string& error);

private:
    int myWakeRead = -1;
    int myWakeWrite = -1;
};

} // namespace roamtrace::gpsutils
