#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QString>

class QRect;

namespace roamtrace::maputils {

class CalibratedMap;

// Writes an area of a calibrated map as a map of its own (a tile): its pixels as a PNG and a
// reference file beside it, whose points are the tile's corners placed where the map puts them.
class SubMapWriter {
public:
    // Writes the pixels of rArea as the PNG imageFileName with its own reference file, whose
    // two points are the area's top-left and bottom-right pixels (a rotated or grid map adds
    // the other two corners). tmp, when given, is reused for every tile (its image buffer too,
    // while the tile size stays). A problem when either file exists and cannot be written or
    // on any failure; an image whose reference file cannot be written is removed unless it
    // existed before.
    [[nodiscard]] static gpsutils::Result<void> write(
        CalibratedMap& map, const QRect& rArea, const QString& imageFileName, CalibratedMap* tmp = nullptr);
};

} // namespace roamtrace::maputils
