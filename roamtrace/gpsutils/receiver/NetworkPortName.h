#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// The port names of NMEA sent over the network:
//   tcp://HOST:PORT         connect to a sender (a multiplexer's or phone app's TCP server)
//   tcp-listen://HOST:PORT  accept a sender's connection (apps that push); HOST may be left out
//   udp://HOST:PORT         receive datagrams; HOST and PORT (10110) may be left out
// A listening name without HOST listens on the loopback (127.0.0.1 and ::1) only: other
// machines reach it only when the user names an address, 0.0.0.0 or [::] for every one.
// An IPv6 address is written in brackets.
class NetworkPortName {
public:
    enum class Kind { TcpClient, TcpListen, Udp };

    static constexpr std::string_view TCP_SCHEME = "tcp://";
    static constexpr std::string_view TCP_LISTEN_SCHEME = "tcp-listen://";
    static constexpr std::string_view UDP_SCHEME = "udp://";
    static constexpr int DEFAULT_UDP_PORT = 10110; // the multiplexers' usual port

    Kind kind = Kind::Udp;
    std::string host; // without brackets; empty: the loopback (listening kinds only)
    int port = DEFAULT_UDP_PORT;

    // The kind a name's scheme (any case) announces, whether or not the rest is well formed.
    static std::optional<Kind> kindOf(std::string_view portName);
    // The parts of a network port name; absent when it is not one or is malformed.
    [[nodiscard]] static std::optional<NetworkPortName> parse(std::string_view portName);
    // What a well-formed name of the kind looks like, for messages.
    static std::string_view form(Kind kind);

    // Whether it listens on the loopback only (no host named).
    bool onLoopback() const { return kind != Kind::TcpClient && host.empty(); }
    // "HOST:PORT", brackets around an IPv6 address; the loopback's "127.0.0.1 and [::1]:PORT".
    std::string where() const;
    // The name in its written form ("udp://:10110").
    std::string toString() const;

    bool operator==(const NetworkPortName&) const = default;
};

} // namespace roamtrace::gpsutils
