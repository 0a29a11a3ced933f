#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/NetworkPortName.h"
#include "roamtrace/gpsutils/receiver/SocketWaiter.h"

#include <optional>
#include <string>

namespace roamtrace::gpsutils {

// NMEA read from a TCP server (tcp://HOST:PORT): a multiplexer, a phone app that serves its
// GNSS, or a bridge such as a Bluetooth receiver behind a socket. The connection re-opens it as
// it re-opens a serial port: a refused or dropped connection is tried again every 2 s.
// Keep-alive probes find a sender that vanished without closing within about 25 s. Plain POSIX
// sockets, so that headless tools need no Qt.
class TcpClientPort : public GPSPort {
public:
    static constexpr int CONNECT_TIMEOUT_MS = 3000;

    explicit TcpClientPort(std::string portName);
    ~TcpClientPort() override { close(); }
    TcpClientPort(const TcpClientPort&) = delete;
    TcpClientPort& operator=(const TcpClientPort&) = delete;

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override { myWaiter.interrupt(); }
    std::string describe() const override { return myName; }

private:
    std::string myName;
    std::optional<NetworkPortName> myAddress;
    SocketWaiter myWaiter;
    int myFd = -1;
};

} // namespace roamtrace::gpsutils
