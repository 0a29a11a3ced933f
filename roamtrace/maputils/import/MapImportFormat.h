#pragma once

#include "roamtrace/maputils/import/MapImportResult.h"

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <algorithm>
#include <functional>

namespace roamtrace::maputils {

// One format that maps are imported from. MapImporter checks the file and the maps folder,
// picks the first format that accepts the file and runs it; the format's quirks stay in its
// own class. A format holds no state: one object serves every import, on any thread.
//
// An import writes each file whole and renamed into place, and one that fails removes what it
// wrote.
class MapImportFormat {
public:
    // Pixels an affine fit of the reference points may miss any pixel of the map by; rounding
    // to a pixel adds the rest.
    static constexpr double FITTOLERANCE = 0.5;
    // What one import may make, measured before anything is written: the pixels of the maps
    // written (a 20000 x 20000 scan, twice an A0 sheet at 300 dpi; a sparse GeoTIFF of a few
    // kilobytes may claim ten billion) and the files written.
    static constexpr qint64 MAXIMPORTPIXELS = 400LL * 1000 * 1000;
    static constexpr int MAXIMPORTFILES = 1000;
    // Percent done (0..100), called on the importing thread; its false cancels the import,
    // which then fails and removes what it wrote.
    using Progress = std::function<bool(int)>;

    MapImportFormat() = default;
    MapImportFormat(const MapImportFormat&) = delete;
    MapImportFormat& operator=(const MapImportFormat&) = delete;
    virtual ~MapImportFormat() = default;

    // The format as MapImporter::kindOf names it.
    virtual QString kind() const = 0;
    // Whether file is of this format, by its name and its first bytes (head, up to 16).
    virtual bool accepts(const QString& file, const QByteArray& head) const = 0;
    // Imports file (an existing file) into the maps folder outDir (an existing folder); result
    // starts empty.
    [[nodiscard]] virtual MapImportResult::Status importFile(
        const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const = 0;

    // progress told percent (clamped to 0..100); false when the import is to stop.
    static bool report(const Progress& progress, int percent)
    {
        return !progress || progress(std::clamp(percent, 0, 100));
    }
};

} // namespace roamtrace::maputils
