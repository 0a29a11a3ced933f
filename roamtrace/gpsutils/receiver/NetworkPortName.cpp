#include "roamtrace/gpsutils/receiver/NetworkPortName.h"

#include "roamtrace/gpsutils/receiver/PortNameText.h"

namespace roamtrace::gpsutils {

namespace {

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

} // namespace

std::optional<NetworkPortName::Kind> NetworkPortName::kindOf(std::string_view portName)
{
    // tcp-listen:// first: tcp:// is no prefix of it, but the order keeps that obvious.
    if (PortNameText::hasScheme(portName, TCP_LISTEN_SCHEME)) {
        return Kind::TcpListen;
    }
    if (PortNameText::hasScheme(portName, TCP_SCHEME)) {
        return Kind::TcpClient;
    }
    if (PortNameText::hasScheme(portName, UDP_SCHEME)) {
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
    const auto parts = PortNameText::hostPort(portName.substr(schemeOf(*kind).size()));
    if (!parts) {
        return std::nullopt;
    }
    if (parts->port) {
        n.port = *parts->port;
    } else if (*kind != Kind::Udp) {
        return std::nullopt; // TCP has no usual port for NMEA
    }
    if (parts->host.empty() && *kind == Kind::TcpClient) {
        return std::nullopt;
    }
    n.host = std::string(parts->host);
    return n;
}

std::string NetworkPortName::where() const
{
    const std::string p = std::to_string(port);
    if (onLoopback()) {
        return "127.0.0.1:" + p + " and [::1]:" + p;
    }
    return PortNameText::bracketed(host) + ":" + p;
}

std::string NetworkPortName::toString() const
{
    return std::string(schemeOf(kind)) + PortNameText::bracketed(host) + ":" + std::to_string(port);
}

} // namespace roamtrace::gpsutils
