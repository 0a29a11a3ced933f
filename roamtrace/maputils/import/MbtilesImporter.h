#pragma once

#include "roamtrace/maputils/import/MapImportFormat.h"

#include <cstdint>

namespace roamtrace::maputils {

// Makes an MBTiles database part of a maps folder: each zoom level becomes one scale of the
// map set, as square blocks of tiles (MbtilesBlock), each with its reference file. The tiles
// stay in the database and are read when a block is drawn; the database itself is linked or
// copied into the folder beside the reference files.
//
// A block is as large as the plane tangent at its centre allows: the affine fit through its
// corners and centre stays within FITTOLERANCE of the Web-Mercator pixel grid at
// the zoom level's worst latitude, and at most MAXBLOCKPIXELS on a side. A zoom level whose
// single tiles already span too much of the Earth is skipped and named.
class MbtilesImporter : public MapImportFormat {
public:
    static constexpr int MAXBLOCKPIXELS = 2048;

    QString kind() const override { return QStringLiteral("mbtiles"); }
    // By the name's extension, or an SQLite database by any name.
    bool accepts(const QString& file, const QByteArray& head) const override;
    [[nodiscard]] MapImportResult::Status importFile(
        const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const override;

    // Tiles per block side at a zoom level whose tiles reach latitudes up to maxAbsLat, and
    // the fit's worst pixel there; 0 tiles when no block fits.
    static int blockTiles(int zoom, int tileSize, double maxAbsLat, double* residual = nullptr);
    // Position of a Web-Mercator pixel (from the world's top-left corner, fractions allowed).
    static void pixelToLatLon(double px, double py, int zoom, int tileSize, double& lat, double& lon);
};

} // namespace roamtrace::maputils
