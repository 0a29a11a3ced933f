#pragma once

#include "roamtrace/maputils/import/AuxXmlGeoreference.h"
#include "roamtrace/maputils/import/MapImportFormat.h"

#include <array>
#include <vector>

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
    // georeferenced), in its own tags or its .aux.xml: calibrated by the least-squares affine
    // fit of the points gcps, whose coordinates are in srs (null: none known). source names
    // the file that holds them.
    [[nodiscard]] MapImportResult::Status importGcps(void* dataset,
        const std::vector<AuxXmlGeoreference::ControlPoint>& gcps, void* srs, const QString& source,
        const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const;
    // A raster whose georeferencing a GIS kept in its .aux.xml side file (GDAL's own side files
    // stay off: only this one is read, by AuxXmlGeoreference).
    [[nodiscard]] MapImportResult::Status importAux(void* dataset, const QString& aux, const QString& file,
        const QString& outDir, const Progress& progress, MapImportResult& result) const;
    // The raster with geoTransform in srs, written as any georeferenced raster (through an
    // in-memory VRT over it).
    [[nodiscard]] MapImportResult::Status writeWithGeoTransform(void* dataset,
        const std::array<double, 6>& geoTransform, void* srs, const QString& file, const QString& outDir,
        const Progress& progress, MapImportResult& result) const;
};

} // namespace roamtrace::maputils
