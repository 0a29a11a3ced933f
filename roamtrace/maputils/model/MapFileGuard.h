#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QString>
#include <QStringList>

#include <span>

namespace roamtrace::maputils {

// How the map side lets a user's file in. GDAL opens whatever a file claims to be: a ".tif" or
// ".jpg" may be a VRT whose sources are any local file or an http:// URL, copied into the map
// that is made of it. And opening a FIFO or a device blocks until someone writes to it. So a map
// file is opened only when it is a regular local file, and GDAL opens it only with the drivers
// named, with no network access and no side files but the ones listed (world files).
class MapFileGuard {
public:
    // GeoTIFF, the world-file rasters and the scans Qt draws (PNG, JPEG, GIF, BMP): each reads
    // its own file alone. BIGGIF is GIF's driver for scans too big for the first.
    static constexpr const char* SCANDRIVERS[] = { "GTiff", "PNG", "JPEG", "GIF", "BIGGIF", "BMP", nullptr };
    // The scans, and OziExplorer's own compressed images (.ozf2, .ozf3), which .map files name.
    static constexpr const char* OZIDRIVERS[] = { "GTiff", "PNG", "JPEG", "GIF", "BIGGIF", "BMP", "OZI", nullptr };
    // Tiled TIFFs read by region and the overview pyramids.
    static constexpr const char* TIFFDRIVER[] = { "GTiff", nullptr };

    // Nothing when file is a regular file (through symbolic links); else a problem of file
    // whose reason says why not: "not a regular file" (a FIFO, a device, a socket), "not a
    // file" (a folder) or "no such file".
    [[nodiscard]] static gpsutils::Result<void> admits(const QString& file);

    // GDAL's configuration against network access and side files; set once per process before
    // any GDAL open, on whichever thread comes first.
    static void configureGdal();

    // Opens file read-only as a raster with drivers (null-terminated) only. With worldFiles the
    // world files beside it (same base name, suffix wld or ending in w) that are regular files
    // are the only side files GDAL may read; without, none. Returns the GDALDatasetH (never
    // null), or a problem of file (admits()'s reason, or GDAL's).
    [[nodiscard]] static gpsutils::Result<void*> openRaster(
        const QString& file, std::span<const char* const> drivers, bool worldFiles);

    // The world files beside file, by name, that GDAL may look at.
    static QStringList worldFilesOf(const QString& file);
};

} // namespace roamtrace::maputils
