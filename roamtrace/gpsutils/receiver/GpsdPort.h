#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/GpsdStreamFilter.h"
#include "roamtrace/gpsutils/receiver/SocketWaiter.h"

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// The NMEA stream of a receiver owned by gpsd, read over TCP: the port name
// gpsd://HOST:PORT (HOST and PORT optional, default gpsd://localhost:2947). open() connects,
// checks gpsd's VERSION greeting and asks for the raw sentences with
// ?WATCH={"enable":true,"nmea":true}; it succeeds once gpsd has acknowledged the watch, so
// nothing sent after that is missed. read() passes on the NMEA lines and drops gpsd's own JSON
// reports (lines that begin with "{"). Plain POSIX sockets, so that headless tools need no Qt.
class GpsdPort : public GPSPort {
public:
    static constexpr std::string_view SCHEME = "gpsd://";
    static constexpr std::string_view DEFAULT_HOST = "localhost";
    static constexpr int DEFAULT_PORT = 2947;
    static constexpr std::string_view DEFAULT_NAME = "gpsd://localhost:2947";
    static constexpr std::string_view WATCH_REQUEST = "?WATCH={\"enable\":true,\"nmea\":true}\n";

    // The waits of open(), in milliseconds.
    static constexpr int CONNECT_TIMEOUT_MS = 3000;
    static constexpr int GREETING_TIMEOUT_MS = 3000;
    // gpsd answers the watch once it has opened its receivers, which takes a few seconds of
    // probing for a serial device it has not seen yet.
    static constexpr int WATCH_TIMEOUT_MS = 8000;

    struct Address {
        std::string host; // a name, an IPv4 address or an IPv6 address without brackets
        int port = DEFAULT_PORT;
        bool operator==(const Address&) const = default;
    };

    // Whether a port name names gpsd (begins with gpsd://, any case).
    static bool isGpsdName(std::string_view portName);
    // The address of a gpsd port name; absent when the name is not one or its port number is
    // not 1..65535.
    [[nodiscard]] static std::optional<Address> parseName(std::string_view portName);
    // Whether a gpsd greets on host:port within timeoutMs (the port chooser's probe).
    [[nodiscard]] static bool answers(const std::string& host, int port, int timeoutMs);

    explicit GpsdPort(std::string portName);
    ~GpsdPort() override;
    GpsdPort(const GpsdPort&) = delete;
    GpsdPort& operator=(const GpsdPort&) = delete;

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override { myWaiter.interrupt(); }
    std::string describe() const override { return myName; }

private:
    // Connects to one of the addresses of the host; false with error text.
    [[nodiscard]] bool connectSocket(int timeoutMs, std::string& error);
    // Reads gpsd's JSON lines until one holds "class":"<wanted>"; bytes after it stay pending.
    [[nodiscard]] bool awaitReport(std::string_view wanted, int timeoutMs, std::string& error);
    std::string where() const; // "gpsd at HOST:PORT"

    std::string myName;
    std::optional<Address> myAddress;
    int myFd = -1;
    SocketWaiter myWaiter; // interrupt() ends its waits
    GpsdStreamFilter myFilter;
    std::string myPending; // stream bytes received with the watch's answer, not yet read
};

} // namespace roamtrace::gpsutils
