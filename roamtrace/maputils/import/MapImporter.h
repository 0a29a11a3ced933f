#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace roamtrace::maputils {

// Turns the maps people already have into calibrated maps of a maps folder: an image (or, for
// MBTiles, the database) beside a reference file with several reference points, which the map
// model reads like any map a user calibrated.
//
// - GeoTIFF, and images with a world file (.tfw .jgw .pgw .wld, the coordinate system in a
//   .prj beside it), in any coordinate system PROJ knows;
// - OziExplorer .map calibrations of a scan beside them (MapImporter reads the image they name);
// - MBTiles databases (MbtilesImporter).
//
// The reference points are the corners and the centre. When an affine fit of pixels to the
// plane tangent at the map's centre through those points misses any pixel of the raster by
// more than FITTOLERANCE, the raster is warped once into a north-up image instead.
// Nothing is written halfway: each file is written whole and renamed into place, and an import
// that fails removes what it wrote.
class MapImporter {
public:
    static constexpr double FITTOLERANCE = 0.5; // pixels; rounding to a pixel adds the rest
    static constexpr int MAXSIDE = 99999;      // pixels a reference file line can hold

    enum class Status { Done, Failed, Exists };

    // outDir: the maps folder the files go into.
    explicit MapImporter(QString outDir);

    // Percent done (0..100) while the import runs, called on the importing thread; its false
    // cancels the import, which then fails and removes what it wrote.
    void setProgress(std::function<bool(int)> progress) { myProgress = std::move(progress); }

    [[nodiscard]] Status importFile(const QString& file);

    const QStringList& written() const { return myWritten; }
    // Parts left out, each "FILE: reason" (a zoom level, corrupt tiles).
    const QStringList& skipped() const { return mySkipped; }
    // Why the import failed or would overwrite: "FILE: reason".
    const QString& errorText() const { return myError; }
    // The fit's worst pixel over the raster as imported, and whether it was warped.
    double fitResidual() const { return myResidual; }
    bool warped() const { return myWarped; }

    // The file's kind by its name and first bytes: "map" (OziExplorer), "mbtiles", "raster".
    static QString kindOf(const QString& file);

private:
    [[nodiscard]] Status importRaster(const QString& file);
    [[nodiscard]] Status importOziMap(const QString& file);
    // ds: an open GDAL dataset with a geotransform; srs its coordinate system.
    [[nodiscard]] Status importGeoreferenced(void* ds, void* srs, const QString& source, const QString& baseName,
                               bool copyAsIs, bool alreadyWarped);
    [[nodiscard]] Status fail(const QString& file, const QString& reason);
    // False when the import is to stop.
    bool progress(int percent);

    QString myOutDir;
    std::function<bool(int)> myProgress;
    QStringList myWritten;
    QStringList mySkipped;
    QString myError;
    double myResidual = 0.0;
    bool myWarped = false;
};

} // namespace roamtrace::maputils
