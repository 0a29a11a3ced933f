#pragma once

#include "roamtrace/gpsutils/receiver/NetworkPortName.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace roamtrace::gpsutils {

// The sockets a listening network port is bound to: 127.0.0.1 and ::1 when the name gives no
// address (so that nothing outside this machine reaches it unless the user says so), else
// every address the named one stands for. [::] takes IPv4 senders too.
class ListeningSockets {
public:
    static constexpr std::size_t MAX = 4;

    ListeningSockets() = default;
    ~ListeningSockets() { close(); }
    ListeningSockets(const ListeningSockets&) = delete;
    ListeningSockets& operator=(const ListeningSockets&) = delete;

    // Binds (and for TCP listens); false with error text naming the address when none could be
    // bound. A loopback address this machine lacks (no IPv6) is left out when the other binds.
    [[nodiscard]] bool open(const NetworkPortName& name, int socketType, std::string& error);
    void close();
    bool isOpen() const { return myCount > 0; }
    std::span<const int> fds() const { return { myFds.data(), myCount }; }

private:
    std::array<int, MAX> myFds{ -1, -1, -1, -1 };
    std::size_t myCount = 0;
};

} // namespace roamtrace::gpsutils
