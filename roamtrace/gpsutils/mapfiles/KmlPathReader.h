#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Takes the vertices of a KML path as the positions of existing reference points, in order:
// tuple k ("lon,lat,alt") of a coordinate line goes to point k; a later coordinate line
// starts again at point 0. The file is read as XML (a document that is not well-formed
// changes nothing and is a fault with its line); the coordinate line of a <coordinates>
// element, of any namespace, is the text after its start tag when that line holds any, else
// its next line; a blank after the start tag marks nothing. Blanks and tabs around tuples and
// a carriage return before the line feed are tolerated. Altitudes and pixels of the points are
// kept. Standard C++ and expat only (fuzzed with the core).
class KmlPathReader {
public:
    static constexpr std::string_view COORDINATESMARKUP = "<coordinates>";
    static constexpr std::uintmax_t MAXFILESIZE = 256u << 20; // bytes

    // Returns the number of points given a position by the last coordinate line (0 when
    // there was none); a problem with its line when the text is not well-formed XML or holds
    // a tuple that is no position in range; nothing changes then.
    [[nodiscard]] static Result<int> applyText(std::string_view text, std::span<MapReferencePoint> points);
    // A problem naming the file when the file cannot be read, is not well-formed, holds a
    // tuple that is no position or gives no point a position; nothing changes then.
    [[nodiscard]] static Result<int> applyFile(const std::filesystem::path& file, std::span<MapReferencePoint> points);
};

} // namespace roamtrace::gpsutils
