#pragma once

#include "roamtrace/gpsutils/geo/CoordinateFormat.h"
#include "roamtrace/gpsutils/io/Result.h"

#include <string>
#include <string_view>

namespace roamtrace::maputils {

using gpsutils::CoordinateFormat;

// A position as the user typed it, read back.
struct ParsedPosition {
    double lat = 0; // WGS 84, degrees
    double lon = 0;
    CoordinateFormat format; // the form it was written in
    // What was understood, in words, to show before it is used:
    // "32T 412345 5123456, UTM zone 32 north: 46.259020°N 7.862660°E".
    std::string understood;
    // The grid values as typed, for a calibration in the grid's plane: the UTM zone (0 UPS,
    // -1 none) and hemisphere, or the EPSG code of a national grid (0 none), and the easting
    // and northing in metres (an MGRS or British square: its centre).
    int zone = -1;
    bool northp = true;
    int gridCode = 0;
    double easting = 0;
    double northing = 0;

    // The EPSG code of the grid it was written in (32632 for UTM zone 32 north, 27700);
    // 0 for degrees.
    int epsg() const;
};

// Reads a typed position in every format CoordinateFormat names, as people write them: with
// or without blanks, in any case, MGRS and British references with fewer digits, degrees with
// hemisphere letters before or after, symbols or blanks between degrees, minutes and seconds.
// Nothing is guessed: a text that two formats could mean, a band letter that does not hold
// the northing, or a position outside a grid's area is refused with the reason.
class PositionParser {
public:
    // context: the format positions are shown in. Two bare numbers too large for degrees are
    // an easting and northing of its grid when it is a numeric grid (LV95's ranges are told
    // apart by themselves).
    explicit PositionParser(CoordinateFormat context) : myContext(context) { }

    // The position, or the problem ("MN 12345 2345: the easting has 5 digits and the northing
    // 4") when the text is no position.
    [[nodiscard]] gpsutils::Result<ParsedPosition> parse(std::string_view text) const;

private:
    bool read(std::string_view text, ParsedPosition& out, std::string& error) const;
    CoordinateFormat myContext;
};

} // namespace roamtrace::maputils
