#include "roamtrace/gpsutils/receiver/NetworkPortName.h"

#include <cctype>
#include <charconv>

namespace roamtrace::gpsutils {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view schemeOf(NetworkPortName::Kind kind)
{
    switch (kind) {
    case NetworkPortName::Kind::TcpClient:
        return NetworkPortName::TCP_SCHEME;
    case NetworkPortName::Kind::TcpListen:
        return NetworkPortName::TCP_LISTEN_SCHEME;
    default:
        return NetworkPortName::UDP_SCHEME;
    }
}

std::string bracketed(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace

std::optional<NetworkPortName::Kind> NetworkPortName::kindOf(std::string_view portName)
{
    // tcp-listen:// first: tcp:// is no prefix of it, but the order keeps that obvious.
    if (startsWithNoCase(portName, TCP_LISTEN_SCHEME)) {
        return Kind::TcpListen;
    }
    if (startsWithNoCase(portName, TCP_SCHEME)) {
        return Kind::TcpClient;
    }
    if (startsWithNoCase(portName, UDP_SCHEME)) {
        return Kind::Udp;
    }
    return std::nullopt;
}

std::string_view NetworkPortName::form(Kind kind)
{
    switch (kind) {
    case Kind::TcpClient:
        return "tcp://HOST:PORT";
    case Kind::TcpListen:
        return "tcp-listen://:PORT or tcp-listen://ADDRESS:PORT";
    default:
        return "udp://:PORT or udp://ADDRESS:PORT";
    }
}

std::optional<NetworkPortName> NetworkPortName::parse(std::string_view portName)
{
    const auto kind = kindOf(portName);
    if (!kind) {
        return std::nullopt;
    }
    NetworkPortName n;
    n.kind = *kind;
    std::string_view rest = portName.substr(schemeOf(*kind).size());
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    std::string_view host = rest;
    std::string_view port;
    bool hasPort = false;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close == 1) {
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
            hasPort = true;
        }
    } else if (const std::size_t colon = rest.find(':'); colon != std::string_view::npos) {
        if (rest.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt; // an IPv6 address needs its brackets
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        hasPort = true;
    }
    if (host.find_first_of(" \t/,{}[]") != std::string_view::npos) {
        return std::nullopt;
    }
    if (hasPort) {
        int p = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) {
            return std::nullopt;
        }
        n.port = p;
    } else if (*kind != Kind::Udp) {
        return std::nullopt; // TCP has no usual port for NMEA
    }
    if (host.empty() && *kind == Kind::TcpClient) {
        return std::nullopt;
    }
    n.host = std::string(host);
    return n;
}

std::string NetworkPortName::where() const
{
    const std::string p = std::to_string(port);
    if (onLoopback()) {
        return "127.0.0.1:" + p + " and [::1]:" + p;
    }
    return bracketed(host) + ":" + p;
}

std::string NetworkPortName::toString() const
{
    return std::string(schemeOf(kind)) + bracketed(host) + ":" + std::to_string(port);
}

} // namespace roamtrace::gpsutils
