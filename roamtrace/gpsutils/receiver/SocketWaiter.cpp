#include "roamtrace/gpsutils/receiver/SocketWaiter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

SocketWaiter::SocketWaiter()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        myWakeRead = fds[0];
        myWakeWrite = fds[1];
    }
}

SocketWaiter::~SocketWaiter()
{
    if (myWakeRead >= 0) {
        ::close(myWakeRead);
        ::close(myWakeWrite);
    }
}

void SocketWaiter::interrupt()
{
    if (myWakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(myWakeWrite, &c, 1);
    }
}

void SocketWaiter::clear()
{
    if (myWakeRead >= 0) {
        char drain[64];
        while (::read(myWakeRead, drain, sizeof drain) > 0) { }
    }
}

SocketWaiter::Outcome SocketWaiter::wait(std::span<pollfd> fds, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    std::array<pollfd, MAX_SOCKETS + 1> all{};
    const std::size_t n = std::min(fds.size(), MAX_SOCKETS);
    std::copy_n(fds.begin(), n, all.begin());
    all[n] = { myWakeRead, POLLIN, 0 };
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int r = ::poll(all.data(), static_cast<nfds_t>(n + 1), left > 0 ? static_cast<int>(left) : 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return Outcome::Failed;
        }
        if (r == 0) {
            return Outcome::Timeout;
        }
        if ((all[n].revents & POLLIN) != 0) {
            return Outcome::Interrupted;
        }
        for (std::size_t i = 0; i < n; ++i) {
            fds[i].revents = all[i].revents;
        }
        return Outcome::Ready;
    }
}

std::optional<GPSPort::ReadStatus> SocketWaiter::awaitRead(
    std::span<pollfd> fds, std::chrono::steady_clock::time_point deadline, const std::string& name, std::string& error)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    switch (wait(fds, left > 0 ? static_cast<int>(left) : 0)) {
    case Outcome::Ready:
        return std::nullopt;
    case Outcome::Interrupted:
        return GPSPort::ReadStatus::Interrupted;
    case Outcome::Timeout:
        return GPSPort::ReadStatus::Timeout;
    case Outcome::Failed:
        break;
    }
    error = name + ": " + std::strerror(errno);
    return GPSPort::ReadStatus::Failed;
}

} // namespace roamtrace::gpsutils
