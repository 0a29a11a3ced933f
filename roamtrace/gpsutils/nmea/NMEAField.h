#pragma once

#include "roamtrace/gpsutils/io/NumberField.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace roamtrace::gpsutils {

// The fields of an NMEA sentence, read strictly: a field holds nothing (not given), a value of
// its form, or junk. Numbers go through the system's one strict reader (NumberField): no
// exponent, no nan, no second full stop, no letter taken for a digit, so that a sentence whose
// checksum matches but whose fields are no numbers is refused instead of becoming a point.
class NMEAField {
public:
    enum class State { Empty, Value, Bad };

    // A decimal number within [min, max].
    [[nodiscard]] static State decimal(std::string_view field, double min, double max, double& out);
    // A whole number within [min, max].
    [[nodiscard]] static State integer(std::string_view field, int min, int max, int& out);
    // hhmmss with an optional fraction (hhmmss.s...): the number hhmmss.sss, a second of 60
    // (a leap second) included.
    [[nodiscard]] static State timeOfDay(std::string_view field, double& hhmmss);
    // ddmmyy of a real day; two-digit years 80 to 99 are 1980 to 1999, 00 to 79 2000 to 2079.
    [[nodiscard]] static State date(std::string_view field, std::chrono::sys_days& day);
    // ddmm.mmmm (dddmm.mmmm), unsigned, minutes under 60, at most maxDegrees: in degrees.
    [[nodiscard]] static State angle(std::string_view field, double maxDegrees, double& degrees);
    // One letter: positive (+1) or negative (-1).
    [[nodiscard]] static State hemisphere(std::string_view field, char positive, char negative, double& sign);

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static int twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }
};

// Inline: every field of every sentence comes here.
inline NMEAField::State NMEAField::decimal(std::string_view field, double min, double max, double& out)
{
    if (field.empty()) {
        return State::Empty;
    }
    const auto v = NumberField::decimal(field, min, max);
    if (!v) {
        return State::Bad;
    }
    out = *v;
    return State::Value;
}

inline NMEAField::State NMEAField::integer(std::string_view field, int min, int max, int& out)
{
    if (field.empty()) {
        return State::Empty;
    }
    const auto v = NumberField::integer(field, min, max);
    if (!v) {
        return State::Bad;
    }
    out = static_cast<int>(*v);
    return State::Value;
}

inline NMEAField::State NMEAField::timeOfDay(std::string_view field, double& hhmmss)
{
    if (field.empty()) {
        return State::Empty;
    }
    // Six digits, then a full stop with at least one digit, or nothing.
    if (field.size() < 6 || field.size() == 7) {
        return State::Bad;
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (!isDigit(field[i]) && !(i == 6 && field[i] == '.')) {
            return State::Bad;
        }
    }
    if (field.size() > 6 && field[6] != '.') {
        return State::Bad;
    }
    if (twoDigits(field, 0) > 23 || twoDigits(field, 2) > 59 || twoDigits(field, 4) > 60) {
        return State::Bad;
    }
    const auto v = NumberField::decimal(field, 0.0, 240000.0);
    if (!v) {
        return State::Bad;
    }
    hhmmss = *v;
    return State::Value;
}

inline NMEAField::State NMEAField::date(std::string_view field, std::chrono::sys_days& day)
{
    if (field.empty()) {
        return State::Empty;
    }
    if (field.size() != 6) {
        return State::Bad;
    }
    for (const char c : field) {
        if (!isDigit(c)) {
            return State::Bad;
        }
    }
    const int yy = twoDigits(field, 4);
    const std::chrono::year_month_day ymd{ std::chrono::year(yy >= 80 ? 1900 + yy : 2000 + yy),
        std::chrono::month(static_cast<unsigned>(twoDigits(field, 2))),
        std::chrono::day(static_cast<unsigned>(twoDigits(field, 0))) };
    if (!ymd.ok()) {
        return State::Bad;
    }
    day = std::chrono::sys_days(ymd);
    return State::Value;
}

inline NMEAField::State NMEAField::angle(std::string_view field, double maxDegrees, double& degrees)
{
    if (field.empty()) {
        return State::Empty;
    }
    if (field.front() == '-' || field.front() == '+') {
        return State::Bad; // the hemisphere is a field of its own
    }
    const auto v = NumberField::decimal(field, 0.0, maxDegrees * 100.0 + 60.0);
    if (!v) {
        return State::Bad;
    }
    // Non-negative and under 18060: the whole degrees by integer division.
    const int wholeDegrees = static_cast<int>(*v) / 100;
    const auto whole = static_cast<double>(wholeDegrees);
    const double minutes = *v - whole * 100.0;
    const double d = whole + minutes / 60.0;
    if (!(minutes < 60.0) || !(d <= maxDegrees)) {
        return State::Bad;
    }
    degrees = d;
    return State::Value;
}

inline NMEAField::State NMEAField::hemisphere(std::string_view field, char positive, char negative, double& sign)
{
    if (field.empty()) {
        return State::Empty;
    }
    if (field.size() != 1 || (field[0] != positive && field[0] != negative)) {
        return State::Bad;
    }
    sign = field[0] == positive ? 1.0 : -1.0;
    return State::Value;
}

} // namespace roamtrace::gpsutils
