#include "roamtrace/gpsutils/receiver/PortNameText.h"

#include <cctype>
#include <charconv>

namespace roamtrace::gpsutils {

bool PortNameText::hasScheme(std::string_view portName, std::string_view scheme)
{
    if (portName.size() < scheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(portName[i])) !=
            std::tolower(static_cast<unsigned char>(scheme[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<PortNameText::HostPort> PortNameText::hostPort(std::string_view rest)
{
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
    HostPort parts{ host, std::nullopt };
    if (hasPort) {
        int p = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) {
            return std::nullopt;
        }
        parts.port = p;
    }
    return parts;
}

std::string PortNameText::bracketed(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

} // namespace roamtrace::gpsutils
