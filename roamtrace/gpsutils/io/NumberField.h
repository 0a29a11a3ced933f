#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace roamtrace::gpsutils {

// The one reader of numbers in the system's own text files: the track log, the settings file
// and the map reference files. A field is blanks (the sign position of the fixed-width
// writers), an optional sign, digits with at most one full stop among them, and blanks; at
// least one digit. Nothing else is a number: no exponent, no nan or inf, no letter or other
// byte taken for a digit, so that a flipped bit or a typo makes the line unreadable instead of
// moving the point. The value must also lie within the range the caller gives.
class NumberField {
public:
    // The decimal value of field, within [min, max]; absent otherwise. Never -0.0.
    [[nodiscard]] static std::optional<double> decimal(std::string_view field, double min, double max);
    // The whole number of field (no full stop), within [min, max]; absent otherwise.
    [[nodiscard]] static std::optional<long long> integer(std::string_view field, long long min, long long max);
    // Splits line at its commas into at most out.size() fields (the last one keeps any further
    // commas); the number of fields stored.
    static std::size_t split(std::string_view line, std::span<std::string_view> out);

private:
    // Exact powers of ten in a double, up to the 15 digits of the fast conversion.
    static constexpr double POW10[16] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
        1e14, 1e15 };
};

// Inline: every number of a track log line and of an NMEA sentence comes here.
inline std::optional<double> NumberField::decimal(std::string_view field, double min, double max)
{
    // One pass over the bytes, as the reading of a track log and of every NMEA sentence
    // needs: blanks, a sign, digits with at most one full stop, blanks. The fields have at
    // most 15 digits: as one integer they are exact in a double, and one division by an exact
    // power of ten gives the correctly rounded value. Longer fields take the general conversion.
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p != end && *p == ' ') {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    const char* const digits = p;
    std::uint64_t mantissa = 0;
    // The whole part, then the decimals after a full stop: two tight loops.
    const auto digit = [&p] { return static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0'; };
    for (; p != end && digit() < 10; ++p) {
        mantissa = mantissa * 10 + digit();
    }
    const char* const point = p;
    int decimals = 0;
    if (p != end && *p == '.') {
        ++p;
        const char* const fraction = p;
        for (; p != end && digit() < 10; ++p) {
            mantissa = mantissa * 10 + digit();
        }
        decimals = static_cast<int>(p - fraction);
    }
    const int count = static_cast<int>(point - digits) + decimals;
    const char* const digitsEnd = p;
    while (p != end && *p == ' ') {
        ++p;
    }
    if (p != end || count == 0) {
        return std::nullopt;
    }
    double value = 0.0;
    if (count <= 15) {
        value = static_cast<double>(mantissa) / POW10[decimals];
    } else {
        const auto [last, ec] = std::from_chars(digits, digitsEnd, value, std::chars_format::fixed);
        if (ec != std::errc() || last != digitsEnd) {
            return std::nullopt; // too many digits for a double
        }
    }
    value = negative ? 0.0 - value : value + 0.0; // never -0.0
    if (!(value >= min && value <= max)) {
        return std::nullopt;
    }
    return value;
}

inline std::optional<long long> NumberField::integer(std::string_view field, long long min, long long max)
{
    // Blanks, a sign, digits, blanks, in one pass.
    const char* p = field.data();
    const char* const end = p + field.size();
    while (p != end && *p == ' ') {
        ++p;
    }
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    unsigned long long magnitude = 0;
    int count = 0;
    for (; p != end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (d >= 10) {
            break;
        }
        if (magnitude > ((1ULL << 62) - d) / 10) {
            return std::nullopt; // too large for any caller's range
        }
        magnitude = magnitude * 10 + d;
        ++count;
    }
    while (p != end && *p == ' ') {
        ++p;
    }
    if (p != end || count == 0) {
        return std::nullopt;
    }
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace roamtrace::gpsutils
