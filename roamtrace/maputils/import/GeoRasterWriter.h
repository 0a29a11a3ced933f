#pragma once

#include "roamtrace/maputils/import/MapImportFormat.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/io/Result.h"

#include <QString>

#include <array>
#include <functional>

#include <utility>

namespace roamtrace::maputils {

// Writes a georeferenced GDAL raster into a maps folder as a calibrated map: the image (copied
// as it is when Qt reads it, else a PNG) beside a reference file whose points are the corners
// and the centre. When an affine fit of pixels to the plane tangent at the map's centre through
// those points misses any pixel of the raster by more than MapImportFormat::FITTOLERANCE, the
// raster is warped once into a north-up image instead. Shared by the formats that reach a GDAL
// raster (GeoTIFF and world files, OziExplorer calibrations).
class GeoRasterWriter {
public:
    static constexpr int MAXSIDE = 99999; // pixels a reference file line can hold
    // Degrees from its centre a raster may reach: its plane stretches 5.8 times at 80.
    static constexpr double MAXREACHDEGREES = 80.0;
    // A raster reaching further (a world or hemisphere map) is cut along its pixel grid into
    // columns x rows equal parts, each spanning at most this many degrees of arc along the
    // raster's middle row and column, so that a part reaches about 45 degrees from its centre,
    // where its plane stretches at most 1.4 times; each part is then imported as any raster.
    static constexpr double PARTDEGREES = 60.0;
    static constexpr int MAXPARTS = 64;
    static constexpr int PARTOVERLAP = 2; // source pixels a part reaches into each neighbour

    GeoRasterWriter(QString outDir, MapImportFormat::Progress progress, MapImportResult& result)
        : myOutDir(std::move(outDir)), myProgress(std::move(progress)), myResult(result)
    { }

    // ds: an open GDAL dataset with a geotransform; srs its coordinate system. source names the
    // map in messages; the files written are named baseName. copyAsIs: the source's bytes are
    // the image (a JPEG or PNG Qt reads).
    [[nodiscard]] MapImportResult::Status write(
        void* ds, void* srs, const QString& source, const QString& baseName, bool copyAsIs)
    {
        return write(ds, srs, source, baseName, copyAsIs, false, false);
    }

private:
    // Every pixel of ds, read from source, can be read; else the problem of source: the rows
    // and GDAL's reason.
    [[nodiscard]] static gpsutils::Result<void> readsWhole(void* ds, const QString& source);
    // The pixels of the reference points, the corners and the centre, moved to where the
    // file's 6 decimals hold their positions best when pixels are small; false when a pixel
    // has no position.
    [[nodiscard]] static bool chooseReferencePixels(
        const std::function<bool(double, double, gpsutils::GeoPoint&)>& positionOf, int w, int h,
        std::array<std::array<int, 2>, 5>& pixels);
    // isPart: ds is a part of a raster cut by writeParts, not to be cut again.
    [[nodiscard]] MapImportResult::Status write(void* ds, void* srs, const QString& source, const QString& baseName,
        bool copyAsIs, bool alreadyWarped, bool isPart);
    // The parts a raster is cut into (PARTDEGREES); false when it cannot be cut so (a pixel has
    // no position, more than MAXPARTS parts, or parts under 2 pixels).
    [[nodiscard]] static bool partsOf(const std::function<bool(double, double, gpsutils::GeoPoint&)>& positionOf, int w,
        int h, int& columns, int& rows);
    // ds cut into columns x rows parts, each written as a map named BASENAME_ROW_COLUMN (from 1);
    // all or none.
    [[nodiscard]] MapImportResult::Status writeParts(
        void* ds, void* srs, const QString& source, const QString& baseName, int columns, int rows);

    QString myOutDir;
    MapImportFormat::Progress myProgress; // handed to GDAL's own progress calls
    MapImportResult& myResult;
};

} // namespace roamtrace::maputils
