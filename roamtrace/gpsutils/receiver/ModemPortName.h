#pragma once

#include <optional>
#include <string_view>

namespace roamtrace::gpsutils {

// The port names of a modem's GNSS read through ModemManager: modem:// for the modem
// ModemManager lists first, modem://N for its modem N (the object
// /org/freedesktop/ModemManager1/Modem/N, which `mmcli -m N` names too). The reading itself
// needs D-Bus and lies above the core (ivu::ModemPort).
class ModemPortName {
public:
    static constexpr std::string_view SCHEME = "modem://";
    static constexpr std::string_view DEFAULT_NAME = "modem://";

    // Whether a port name names a modem (begins with modem://, any case).
    static bool isModemName(std::string_view portName);
    // The modem's number: absent for modem:// (the first modem); the whole name is absent
    // when it is not a modem name or its number is not a decimal 0..2^31-1.
    struct Parsed {
        std::optional<int> index;
    };
    [[nodiscard]] static std::optional<Parsed> parse(std::string_view portName);
};

} // namespace roamtrace::gpsutils
