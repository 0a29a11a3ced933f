#pragma once

#include "roamtrace/gpsutils/formats/MapReferencePoint.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::maputils {

// Takes the vertices of a KML path as the positions of existing reference points, in order:
// tuple k ("lon,lat,alt") of a coordinate line goes to point k; a later coordinate line
// starts again at point 0. A coordinate line is the line after one that ends with
// "<coordinates>", and the text after "<coordinates>" on the marker line itself. Blanks and
// tabs around tuples and a carriage return before the line feed are tolerated; the text stops
// at "</coordinates>". Altitudes and pixels of the points are kept.
// Standard C++ only (fuzzed with the core).
class KmlPathReader {
public:
    static constexpr std::string_view COORDINATESMARKUP = "<coordinates>";
    static constexpr std::uintmax_t MAXFILESIZE = 256u << 20; // bytes

    // Returns the number of points given a position by the last coordinate line (0 when
    // there was none); -1 with "line N: reason" in *error at a tuple that is no position in
    // range (points may then be changed in part).
    static int applyText(std::string_view text, std::span<MapReferencePoint> points,
                         std::string* error = nullptr);
    // -1 with *error set when the file cannot be read, holds a tuple that is no position or
    // gives no point a position; nothing changes then.
    static int applyFile(const std::filesystem::path& file, std::span<MapReferencePoint> points,
                         std::string* error = nullptr);
};

} // namespace roamtrace::maputils
