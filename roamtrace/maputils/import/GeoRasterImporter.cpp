#include "roamtrace/maputils/import/GeoRasterImporter.h"

#include "roamtrace/maputils/import/GdalSession.h"
#include "roamtrace/maputils/import/GeoRasterWriter.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>

namespace roamtrace::maputils {

using Dataset = GdalSession::Dataset;
using Srs = GdalSession::Srs;
using Status = MapImportResult::Status;

Status GeoRasterImporter::importFile(
    const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const
{
    const GdalSession gdal;
    if (const QString refused = MapFileGuard::refusal(file); !refused.isEmpty()) {
        return result.fail(file, refused);
    }
    // Georeferenced by its own tags or by a world file beside it.
    QString why;
    Dataset ds(MapFileGuard::openRaster(file, MapFileGuard::SCANDRIVERS, true, &why));
    if (!ds) {
        return result.fail(file, QStringLiteral("not an image that can be read (%1)").arg(why));
    }
    auto* h = static_cast<GDALDatasetH>(ds.get());
    if (GDALGetRasterCount(h) < 1) {
        return result.fail(file, QStringLiteral("holds no raster"));
    }
    std::array<double, 6> gt{};
    if (GDALGetGeoTransform(h, gt.data()) != CE_None) {
        return result.fail(file,
            QStringLiteral("has no georeferencing (no GeoTIFF tags and no world file "
                           "beside it)"));
    }
    Srs srs;
    if (OGRSpatialReferenceH own = GDALGetSpatialRef(h)) {
        srs.reset(OSRClone(own));
        OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    } else {
        const QFileInfo info(file);
        const QString prj = info.dir().filePath(info.completeBaseName() + QStringLiteral(".prj"));
        QFile f(prj);
        if (!MapFileGuard::refusal(prj).isEmpty() || !f.open(QIODevice::ReadOnly)) {
            return result.fail(file,
                QStringLiteral("unknown coordinate system (none in the file and no "
                               "%1 beside it)")
                    .arg(QFileInfo(prj).fileName()));
        }
        const QByteArray text = f.read(1 << 16).trimmed();
        srs = GdalSession::newSrs();
        CPLErrorReset();
        if (text.isEmpty() ||
            OSRSetFromUserInput(static_cast<OGRSpatialReferenceH>(srs.get()), text.constData()) != OGRERR_NONE) {
            return result.fail(file, QStringLiteral("unknown coordinate system in %1").arg(QFileInfo(prj).fileName()));
        }
        OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    }
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(h));
    const QString drv = QString::fromLatin1(driver ? driver : "");
    // Scans Qt reads as they are are copied; anything else becomes a PNG.
    const bool copyAsIs = drv == QLatin1String("JPEG") || drv == QLatin1String("PNG");
    GeoRasterWriter writer(outDir, progress, result);
    return writer.write(h, srs.get(), file, QFileInfo(file).completeBaseName(), copyAsIs);
}

} // namespace roamtrace::maputils
