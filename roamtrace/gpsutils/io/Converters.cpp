#include "roamtrace/gpsutils/io/Converters.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace roamtrace::gpsutils {

namespace {

constexpr char kDegreeSign[] = "\xC2\xB0"; // U+00B0 in UTF-8

constexpr std::uint64_t kPow10[19] = { 1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
    100000000ull, 1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull, 1000000000000000000ull };

// Exact powers of ten in a double.
constexpr double kPow10Double[23] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Appends value as exactly `digits` decimal digits (zero-padded; more when it is larger).
void appendDigits(std::string& out, std::int64_t value, int digits)
{
    char tmp[24];
    int n = 0;
    std::uint64_t v = value < 0 ? 0 : static_cast<std::uint64_t>(value);
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 24);
    for (int i = n; i < digits; ++i) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(tmp[--n]);
    }
}

// Converters::toInt, inlined into the number writers.
inline std::int32_t truncToInt32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

std::int32_t Converters::toInt(double value)
{
    return truncToInt32(value);
}

int Converters::valByteHex(std::span<const char> b, int start, int count)
{
    std::uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        const long idx = static_cast<long>(start) + i;
        if (idx < 0 || idx >= static_cast<long>(b.size())) {
            break;
        }
        const int c = static_cast<unsigned char>(b[static_cast<std::size_t>(idx)]);
        const int digit = c > '9' ? c - 55 : c - 48;
        total = total * 16u + static_cast<std::uint32_t>(digit);
    }
    return static_cast<int>(total);
}

void Converters::intToHexBytes(int value, std::span<char> b, int start, int count)
{
    auto v = static_cast<std::uint32_t>(value);
    for (int i = count - 1; i >= 0; --i) {
        const std::uint32_t digit = v & 15u;
        v >>= 4;
        const long idx = static_cast<long>(start) + i;
        if (idx >= 0 && idx < static_cast<long>(b.size())) {
            b[static_cast<std::size_t>(idx)] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        }
    }
}

double Converters::nMEA2Deg(double value)
{
    const double a = std::fabs(value);
    const double degrees = std::floor(a / 100.0);
    const double minutes = a - degrees * 100.0;
    const double result = degrees + minutes / 60.0;
    return value < 0 ? -result : result;
}

int Converters::writeIntInBuffer(std::span<char> b, int start, int width, int value)
{
    if (width <= 0) {
        width = 1;
    }
    const long size = static_cast<long>(b.size());
    if (start < 0 || start >= size) {
        return start;
    }
    b[static_cast<std::size_t>(start)] = value < 0 ? '-' : ' ';
    std::uint64_t magnitude =
        value < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value)) : static_cast<std::uint64_t>(value);
    if (width < 19 && magnitude >= kPow10[width]) {
        magnitude = kPow10[width] - 1;
    }
    const long endIdx = static_cast<long>(start) + 1 + width;
    if (endIdx <= size) {
        // The whole field fits: two digits at a time, from the right.
        char* const first = b.data() + start + 1;
        char* p = b.data() + endIdx;
        auto m = static_cast<std::uint32_t>(magnitude); // at most 2^31 here
        while (p - first >= 2) {
            const std::uint32_t pair = m % 100;
            m /= 100;
            *--p = kDigitPairs[std::size_t{ 2 } * pair + 1];
            *--p = kDigitPairs[std::size_t{ 2 } * pair];
        }
        if (p > first) {
            *--p = static_cast<char>('0' + m % 10);
        }
        return static_cast<int>(endIdx);
    }
    for (long pos = endIdx - 1; pos > start; --pos) {
        if (pos < size) {
            b[static_cast<std::size_t>(pos)] = static_cast<char>('0' + magnitude % 10);
        }
        magnitude /= 10;
    }
    return static_cast<int>(size);
}

int Converters::writeDblInBuffer(std::span<char> b, int start, int width, int decimals, double value)
{
    std::int32_t n = 0;
    std::int32_t intPart = 0;
    std::int32_t decPart = 0;
    if (decimals >= 0 && decimals <= 9) {
        // n / p and n - intPart * p are exact in doubles for 0 <= n < 2^31 (the quotient is at
        // least 1/p away from the next integer), so integer division gives the same parts.
        n = truncToInt32(std::fabs(value) * kPow10Double[decimals] + 0.5);
        const auto p = static_cast<std::int32_t>(kPow10[decimals]);
        intPart = n / p;
        decPart = n - intPart * p;
    } else {
        double p = 1.0;
        for (int i = 0; i < decimals; ++i) {
            p *= 10.0;
        }
        n = truncToInt32(std::fabs(value) * p + 0.5);
        intPart = truncToInt32(n / p);
        decPart = truncToInt32(n - intPart * p);
    }
    const int afterInt = writeIntInBuffer(b, start, width - decimals - 1, intPart);
    const int afterDec = writeIntInBuffer(b, afterInt, decimals, decPart);
    const auto size = static_cast<long>(b.size());
    if (afterInt >= 0 && afterInt < size) {
        b[static_cast<std::size_t>(afterInt)] = '.';
    }
    if (start >= 0 && start < size) {
        b[static_cast<std::size_t>(start)] = value < 0 ? '-' : ' ';
    }
    return afterDec;
}

void Converters::parseCSVSentence(std::string_view code, std::span<const char> b, int first, int last,
    std::span<double> values, std::span<int> integers, std::span<char> chars)
{
    // Bytes outside b are never read: the range is clipped to the array.
    const long size = static_cast<long>(b.size());
    long pos = first < 0 ? 0 : first;
    long end = static_cast<long>(last) + 1;
    if (end > size) {
        end = size;
    }
    auto at = [&](long i) { return b[static_cast<std::size_t>(i)]; };
    std::size_t vi = 0;
    std::size_t ii = 0;
    std::size_t ci = 0;
    for (const char letter : code) {
        if (pos > end) {
            break;
        }
        switch (letter) {
        case 'V': {
            double place = 0.1;
            if (pos < end && at(pos) == '-') {
                place = -place;
                ++pos;
            }
            if (pos < end && (at(pos) == ' ' || at(pos) == '+')) {
                ++pos;
            }
            // One pass finds the first '.' (k), the field's end and the digit count, and
            // builds value = (the bytes as one integer M of n digits) * 10^(k - n). For short
            // fields M is exact and one correctly rounded scaling gives the value; longer ones
            // take the digit-by-digit sum.
            long k = -1;
            long fieldEnd = pos;
            std::int64_t mantissa = 0;
            long digits = 0;
            for (; fieldEnd < end; ++fieldEnd) {
                const char c = at(fieldEnd);
                if (c == ',') {
                    break;
                }
                if (c == '.') {
                    if (k < 0) {
                        k = fieldEnd;
                    }
                    continue;
                }
                if (++digits <= 16) {
                    mantissa = mantissa * 10 + (static_cast<unsigned char>(c) - 48);
                }
            }
            if (k < 0) {
                k = fieldEnd;
            }
            const long intDigits = k - pos;
            double value = 0.0;
            if (digits <= 16 && intDigits - digits <= 22 && digits - intDigits <= 22) {
                const double m = static_cast<double>(mantissa);
                value =
                    intDigits >= digits ? m * kPow10Double[intDigits - digits] : m / kPow10Double[digits - intDigits];
                if (place < 0) {
                    value = 0.0 - value; // never -0.0, as the sum would not give it
                }
            } else {
                for (long i = pos; i < k; ++i) {
                    place *= 10.0;
                }
                for (long i = pos; i < fieldEnd; ++i) {
                    if (at(i) == '.') {
                        continue;
                    }
                    value += place * (static_cast<unsigned char>(at(i)) - 48);
                    place /= 10.0;
                }
            }
            pos = fieldEnd;
            if (vi < values.size()) {
                values[vi] = value;
            }
            ++vi;
            break;
        }
        case 'I': {
            // Wraps on overflow, as a 32-bit two's complement integer would.
            std::uint32_t value = 0;
            std::uint32_t sign = 1;
            if (pos < end && at(pos) == '-') {
                sign = static_cast<std::uint32_t>(-1);
                ++pos;
            }
            if (pos < end && (at(pos) == ' ' || at(pos) == '+')) {
                ++pos;
            }
            for (; pos < end && at(pos) != ','; ++pos) {
                const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(at(pos))) - 48u;
                value = value * 10u + sign * digit;
            }
            if (ii < integers.size()) {
                integers[ii] = static_cast<int>(value);
            }
            ++ii;
            break;
        }
        case 'C': {
            char c = ' ';
            if (pos < end && at(pos) != ',') {
                c = at(pos);
                ++pos;
            }
            if (ci < chars.size()) {
                chars[ci] = c;
            }
            ++ci;
            break;
        }
        default:
            break;
        }
        ++pos; // the separator
    }
}

std::string Converters::ddmmss(double angle, int selector)
{
    const bool lonSel = selector == DDMMSS_LON;
    const char hemisphere = angle >= 0 ? (lonSel ? 'E' : 'N') : (lonSel ? 'W' : 'S');
    const double a = std::fabs(angle);
    const std::int32_t degrees = toInt(a);
    double fraction = a - degrees;
    const double minutes = fraction * 60.0;
    const std::int32_t wholeMinutes = toInt(minutes);
    fraction = minutes - wholeMinutes;
    const double seconds = fraction * 60.0;
    const std::int32_t wholeSeconds = toInt(seconds);
    fraction = seconds - wholeSeconds;
    const std::int32_t hundredths = toInt(fraction * 100.0);

    std::string out;
    out.reserve(20);
    appendDigits(out, degrees, lonSel ? 3 : 2);
    out += kDegreeSign;
    appendDigits(out, wholeMinutes, 2);
    out.push_back('\'');
    appendDigits(out, wholeSeconds, 2);
    out.push_back('.');
    appendDigits(out, hundredths, 2);
    out.push_back('"');
    out.push_back(hemisphere);
    return out;
}

std::string Converters::formatUTC(double hhmmss)
{
    std::int64_t t = toInt(hhmmss);
    if (t < 0) {
        t = -t;
    }
    std::string out;
    out.reserve(8);
    std::int64_t divisor = 100000;
    for (int i = 0; i < 6; ++i) {
        out.push_back(static_cast<char>('0' + (t / divisor) % 10));
        if (i == 1 || i == 3) {
            out.push_back(':');
        }
        divisor /= 10;
    }
    return out;
}

std::string Converters::formatDuration(double seconds)
{
    double h = seconds / 3600.0;
    if (h > 999.99999) {
        h = 999.99999;
    }
    const std::int32_t hours = toInt(h);
    const double minutes = (h - hours) * 60.0;
    const std::int32_t wholeMinutes = toInt(minutes);
    const std::int32_t wholeSeconds = toInt((minutes - wholeMinutes) * 60.0);
    std::string out;
    out.reserve(12);
    appendDigits(out, hours, 3);
    out.push_back('h');
    appendDigits(out, wholeMinutes, 2);
    out.push_back('\'');
    appendDigits(out, wholeSeconds, 2);
    out.push_back('"');
    return out;
}

std::string Converters::formatAltitude(double metres, const UnitSystem& units)
{
    // Four integer digits hold every altitude in metres; feet take five.
    const int width = units.metresPerHeightUnit < 1.0 ? 7 : 6;
    char buf[16];
    const int n = writeDblInBuffer(buf, 0, width, 1, units.height(metres));
    std::string out(buf, static_cast<std::size_t>(n));
    out += ' ';
    out += units.heightUnit;
    return out;
}

std::string Converters::formatHeading(double degrees)
{
    return std::to_string(toInt(degrees)) + kDegreeSign;
}

std::string Converters::formatDistance(double metres, const UnitSystem& units)
{
    char buf[16];
    const int n = writeDblInBuffer(buf, 0, 9, 3, units.distance(metres));
    std::string out(buf, static_cast<std::size_t>(n));
    out += ' ';
    out += units.distanceUnit;
    return out;
}

std::string Converters::formatSpeed(double kmh, const UnitSystem& units)
{
    const double shown = toInt(units.speed(kmh) * 10.0) / 10.0;
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed);
    std::string out(buf, res.ptr);
    if (out.find('.') == std::string::npos) {
        out += ".0";
    }
    out += ' ';
    out += units.speedUnit;
    return out;
}

std::string Converters::doubleToString(double value)
{
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, res.ptr);
    // Always show a number as a floating-point one ("35.0", not "35").
    if (out.find_first_of(".eEn") == std::string::npos) {
        out += ".0";
    }
    return out;
}

} // namespace roamtrace::gpsutils
