#pragma once

#include <cstddef>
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
};

} // namespace roamtrace::gpsutils
