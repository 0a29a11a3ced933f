#include "roamtrace/gpsutils/io/NumberField.h"

#include <charconv>
#include <cstdint>

namespace roamtrace::gpsutils {

namespace {

// Exact powers of ten in a double, up to the 15 digits of the fast conversion.
constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The field without its blanks and its sign: the digits (and full stop) to convert, or empty
// when the field is no number of the allowed form. negative tells the sign.
std::string_view digitsOf(std::string_view field, bool allowPoint, bool& negative)
{
    while (!field.empty() && field.front() == ' ') {
        field.remove_prefix(1);
    }
    while (!field.empty() && field.back() == ' ') {
        field.remove_suffix(1);
    }
    negative = false;
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    bool point = false;
    bool digit = false;
    for (const char c : field) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && allowPoint && !point) {
            point = true;
        } else {
            return {};
        }
    }
    return digit ? field : std::string_view{};
}

} // namespace

std::optional<double> NumberField::decimal(std::string_view field, double min, double max)
{
    bool negative = false;
    const std::string_view digits = digitsOf(field, true, negative);
    if (digits.empty()) {
        return std::nullopt;
    }
    // The log's fields have at most 15 digits: as one integer they are exact in a double, and
    // one division by an exact power of ten gives the correctly rounded value, as fast as the
    // reading of a track log needs. Longer fields take the general conversion.
    double value = 0.0;
    std::uint64_t mantissa = 0;
    int count = 0;
    int decimals = -1;
    for (const char c : digits) {
        if (c == '.') {
            decimals = 0;
            continue;
        }
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++count;
        decimals += decimals >= 0 ? 1 : 0;
    }
    if (count <= 15) {
        value = static_cast<double>(mantissa) / kPow10[decimals > 0 ? decimals : 0];
    } else {
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                               std::chars_format::fixed);
        if (ec != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt; // too many digits for a double
        }
    }
    value = negative ? 0.0 - value : value + 0.0; // never -0.0
    if (!(value >= min && value <= max)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> NumberField::integer(std::string_view field, long long min, long long max)
{
    bool negative = false;
    const std::string_view digits = digitsOf(field, false, negative);
    if (digits.empty()) {
        return std::nullopt;
    }
    unsigned long long magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (ec != std::errc() || end != digits.data() + digits.size() || magnitude > (1ULL << 62)) {
        return std::nullopt;
    }
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::size_t NumberField::split(std::string_view line, std::span<std::string_view> out)
{
    std::size_t n = 0;
    while (n < out.size()) {
        const std::size_t comma = n + 1 < out.size() ? line.find(',') : std::string_view::npos;
        out[n++] = line.substr(0, comma);
        if (comma == std::string_view::npos) {
            break;
        }
        line.remove_prefix(comma + 1);
    }
    return n;
}

} // namespace roamtrace::gpsutils
