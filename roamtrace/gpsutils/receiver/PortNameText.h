#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// The parts that the network port names share (tcp://, tcp-listen://, udp://, gpsd://): a
// scheme in any case, then HOST:PORT, each part optional, an IPv6 address in brackets and a
// trailing "/" allowed.
class PortNameText {
public:
    struct HostPort {
        std::string_view host; // without brackets; empty when none is written
        std::optional<int> port; // 1..65535; absent when none is written
    };

    // Whether the name begins with the scheme, in any case.
    static bool hasScheme(std::string_view portName, std::string_view scheme);
    // The HOST:PORT after the scheme; absent when malformed: an unclosed or empty bracket, an
    // IPv6 address without brackets, an empty port or one that is no number of 1..65535, a
    // host holding a space, tab, "/", ",", a brace or a bracket.
    [[nodiscard]] static std::optional<HostPort> hostPort(std::string_view afterScheme);
    // The host as written in a name: an IPv6 address in brackets.
    static std::string bracketed(const std::string& host);
};

} // namespace roamtrace::gpsutils
