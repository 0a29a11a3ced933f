#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Serial port settings and their one-line text form {name=...,rate=...,bits=...,parity=...,stop=...},
// which the settings file stores after "GPS=".
class SerialPortOptions {
public:
    static constexpr int PARITY_NONE = 0;
    static constexpr int PARITY_ODD = 1;
    static constexpr int PARITY_EVEN = 2;
    static constexpr int PARITY_MARK = 3;
    static constexpr int PARITY_SPACE = 4;

    std::string name = "COM6:"; // a device path on this system; kept unchanged
    int rate = 4800; // baud
    int bits = 8; // data bits
    int parity = PARITY_NONE; // code 0..4 as above
    int stop = 1; // stop bits, 1 or 2

    static SerialPortOptions defaults() { return SerialPortOptions{}; }

    std::string toString() const;
    // Reads the text form; absent when a key is missing or a number is not a decimal integer.
    [[nodiscard]] static std::optional<SerialPortOptions> fromString(std::string_view text);

    bool operator==(const SerialPortOptions&) const = default;
};

} // namespace roamtrace::gpsutils
