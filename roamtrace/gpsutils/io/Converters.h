#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "roamtrace/gpsutils/io/UnitSystem.h"

namespace roamtrace::gpsutils {

// Number writers, the comma-separated field parser, hexadecimal and NMEA degree conversions
// and the display formats. Writers and parser work in place on caller-owned bytes and never
// allocate; only the display formats return a (short) string, in UTF-8.
class Converters {
public:
    static constexpr double KILOMETERSPERNAUTICMILES = 1.852; // km per Nm, also km/h per knot
    static constexpr double KMH_PER_MPS = 3.6; // km/h per m/s
    static constexpr int DDMMSS_LAT = 0;
    static constexpr int DDMMSS_LON = 1;
    // Hexadecimal value of count bytes from start, most significant first; nothing is
    // validated ("a".."f" give 42..47). Bytes past the end of b count as 0 digits.
    static int valByteHex(std::span<const char> b, int start, int count);
    // The lowest count hex digits of value ("0".."9", "A".."F") at b[start..].
    static void intToHexBytes(int value, std::span<char> b, int start, int count);
    // NMEA dddmm.mmmm to decimal degrees.
    static double nMEA2Deg(double value);

    // Fixed-width writers: a sign position (blank or "-") then exactly width digits;
    // magnitudes too large saturate to nines. Writing stops at the end of b.
    // Return the index after the last byte written.
    static int writeIntInBuffer(std::span<char> b, int start, int width, int value);
    // width + 1 bytes: sign, width - decimals - 1 integer digits, ".", decimals digits.
    static int writeDblInBuffer(std::span<char> b, int start, int width, int decimals, double value);

    // Reads b[first..last] (inclusive) as comma-separated fields, one code letter per field:
    // 'V' next slot of values, 'I' next slot of integers, 'C' next slot of chars. Slots the
    // input does not reach keep their contents; slots beyond an array's size are not written.
    static void parseCSVSentence(std::string_view code, std::span<const char> b, int first, int last,
        std::span<double> values, std::span<int> integers, std::span<char> chars);

    // Display formats (UTF-8 text).
    static std::string ddmmss(double angle, int selector); // 48°51'28.79"N, truncated
    static std::string formatUTC(double hhmmss); // hh:mm:ss
    static std::string formatDuration(double seconds); // hhh'h'mm'ss"
    // The unit-bearing formats show the value in the units given (UnitSystem::of the settings'
    // "UnitsIndex="), so that a display on any thread reads no shared state.
    static std::string formatAltitude(double metres, const UnitSystem& units); // " 0035.0 m", " 00114.8 ft"
    static std::string formatHeading(double degrees); // "123°"
    static std::string formatDistance(double metres, const UnitSystem& units); // " 00012.346 km", "... Nm"
    static std::string formatSpeed(double kmh, const UnitSystem& units); // "12.3 km/h", "6.6 Kt", "7.6 mph"

    // Shortest decimal text that reads back as the same double (debugging forms).
    static std::string doubleToString(double value);
    // Double to 32-bit integer truncating towards zero, saturating, NaN giving 0.
    static std::int32_t toInt(double value);
};

} // namespace roamtrace::gpsutils
