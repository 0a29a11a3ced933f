#pragma once

#include "roamtrace/maputils/import/MapImportFormat.h"

namespace roamtrace::maputils {

// GeoTIFF, and images with a world file (.tfw .jgw .pgw .wld, the coordinate system in a .prj
// beside it), in any coordinate system PROJ knows: whatever raster GDAL reads with its
// georeferencing. It accepts every file, so it is asked last.
class GeoRasterImporter : public MapImportFormat {
public:
    QString kind() const override { return QStringLiteral("raster"); }
    bool accepts(const QString&, const QByteArray&) const override { return true; }
    [[nodiscard]] MapImportResult::Status importFile(
        const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const override;

private:
    // A raster georeferenced by ground control points only (as a GIS writes a scan it
    // georeferenced): calibrated by the least-squares affine fit of its points.
    [[nodiscard]] MapImportResult::Status importGcps(void* dataset, const QString& file, const QString& outDir,
        const Progress& progress, MapImportResult& result) const;
};

} // namespace roamtrace::maputils
