#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace roamtrace::maputils {

// A world file (.tfw .jgw .pgw .wld ...): six lines of numbers, the affine transform from pixel
// corners to map coordinates, in GDAL's order (origin x, pixel width, row rotation, origin y,
// column rotation, pixel height). Read by the system's strict number reader, so that a typo
// ("4260O1.25", "2.5abc") refuses the file instead of moving the map; an exponent ("1.5e-05")
// is allowed, as GIS programs write them.
class WorldFile {
public:
    // The world file GDAL would read beside image, the first of its names that exists; empty
    // when there is none.
    static QString besideImage(const QString& image);
    // The geotransform of file, or the problem: the file, the line where there is one, and the
    // reason ("\"TEXT\" is not a number").
    [[nodiscard]] static gpsutils::Result<std::array<double, 6>> read(const QString& file);
    // The same of a world file's text; the problem names no file.
    [[nodiscard]] static gpsutils::Result<std::array<double, 6>> parse(std::string_view text);
    // One number of a world file line (blanks around it), within finite doubles.
    [[nodiscard]] static std::optional<double> number(std::string_view text);
};

} // namespace roamtrace::maputils
