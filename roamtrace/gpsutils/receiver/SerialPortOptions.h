#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Serial port settings and their one-line text form {name=...,rate=...,bits=...,parity=...,stop=...}
// (rate a number or "auto"),
// which the settings file stores after "GPS=".
class SerialPortOptions {
public:
    static constexpr int PARITY_NONE = 0;
    static constexpr int PARITY_ODD = 1;
    static constexpr int PARITY_EVEN = 2;
    static constexpr int PARITY_MARK = 3;
    static constexpr int PARITY_SPACE = 4;
    // The rate is found from the data (AutoBaudPort); written "rate=auto". A file of an older
    // version holds a number, which stays the user's choice.
    static constexpr int RATE_AUTO = 0;

    std::string name = "COM6:"; // a device path on this system; kept unchanged
    int rate = RATE_AUTO; // baud, or RATE_AUTO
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
