#include "roamtrace/gpsutils/receiver/ModemPortName.h"

#include <cctype>
#include <charconv>

namespace roamtrace::gpsutils {

bool ModemPortName::isModemName(std::string_view portName)
{
    if (portName.size() < SCHEME.size()) {
        return false;
    }
    for (std::size_t i = 0; i < SCHEME.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(portName[i])) != SCHEME[i]) {
            return false;
        }
    }
    return true;
}

std::optional<ModemPortName::Parsed> ModemPortName::parse(std::string_view portName)
{
    if (!isModemName(portName)) {
        return std::nullopt;
    }
    std::string_view rest = portName.substr(SCHEME.size());
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    Parsed p;
    if (rest.empty()) {
        return p;
    }
    if (std::isdigit(static_cast<unsigned char>(rest.front())) == 0) {
        return std::nullopt;
    }
    int n = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (ec != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    p.index = n;
    return p;
}

} // namespace roamtrace::gpsutils
