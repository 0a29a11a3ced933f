#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace roamtrace::maputils {

class CalibratedMap;

// Splits a calibrated map into n x n calibrated PNG tiles: tile sizes are the image size
// divided by n, rounded up (the last column and row take the rest), named
// base_column_row.png, column by column, each with its own reference file.
//
// While a split runs, a journal beside the tiles (".BASE.split": the columns and rows) is held
// locked (flock); it goes when the split ends. One left behind tells of a split that was
// killed: removeUnfinished() removes its tiles, so that no half set is ever drawn.
class MapTileSplitter {
public:
    // Called after each tile with its file and the number of tiles written so far.
    using Progress = std::function<void(const QString& tile, int done, int total)>;
    // Asked before each tile; true stops the split.
    using Canceled = std::function<bool()>;

    // base: the tiles' path without "_c_r.png"; by default the image path without its
    // extension. A problem at the first tile that cannot be written, or when canceled: no half
    // set stays, the tiles of this run are removed again, each with its reference file.
    [[nodiscard]] static gpsutils::Result<void> split(CalibratedMap& map, int n, const QString& base = QString(),
        const Progress& progress = {}, const Canceled& canceled = {});
    static QString defaultBase(const CalibratedMap& map);
    // Removes the tiles of every split of folder that ended without finishing (its journal
    // left, no longer locked), and the journal; what was removed, in words, one per split.
    static QStringList removeUnfinished(const QString& folder);
};

} // namespace roamtrace::maputils
