#pragma once

#include "roamtrace/maputils/import/MapImportFormat.h"
#include "roamtrace/maputils/import/MapImportResult.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace roamtrace::maputils {

// Turns the maps people already have into calibrated maps of a maps folder: an image (or, for
// MBTiles, the database) beside a reference file with several reference points, which the map
// model reads like any map a user calibrated. It checks the file and the folder and hands the
// file to the first format that accepts it (MapImportFormat):
//
// - OziExplorer .map calibrations of a scan beside them (OziMapImporter);
// - MBTiles databases (MbtilesImporter);
// - GeoTIFF, and images with a world file, in any coordinate system PROJ knows
//   (GeoRasterImporter).
//
// Nothing is written halfway: each file is written whole and renamed into place, and an import
// that fails removes what it wrote.
class MapImporter {
public:
    static constexpr double FITTOLERANCE = MapImportFormat::FITTOLERANCE;

    using Status = MapImportResult::Status;

    // outDir: the maps folder the files go into.
    explicit MapImporter(QString outDir) : myOutDir(std::move(outDir)) { }

    // Percent done (0..100) while the import runs, called on the importing thread; its false
    // cancels the import, which then fails and removes what it wrote.
    void setProgress(std::function<bool(int)> progress) { myProgress = std::move(progress); }

    [[nodiscard]] Status importFile(const QString& file);

    const QStringList& written() const { return myResult.written; }
    // Parts left out, each "FILE: reason" (a zoom level, corrupt tiles).
    const QStringList& skipped() const { return myResult.skipped; }
    // Why the import failed or would overwrite: "FILE: reason" as its text().
    const gpsutils::Problem& problem() const { return myResult.problem; }
    // The fit's worst pixel over the raster as imported, and whether it was warped.
    double fitResidual() const { return myResult.residual; }
    bool warped() const { return myResult.warped; }
    // A raster calibrated by ground control points: each point's residual.
    const std::vector<MapImportResult::ControlPoint>& controlPoints() const { return myResult.controlPoints; }
    QStringList controlPointLines() const { return myResult.controlPointLines(); }

    // The file's kind by its name and first bytes: "map" (OziExplorer), "mbtiles", "raster".
    static QString kindOf(const QString& file);

private:
    QString myOutDir;
    MapImportFormat::Progress myProgress;
    MapImportResult myResult;
};

} // namespace roamtrace::maputils
