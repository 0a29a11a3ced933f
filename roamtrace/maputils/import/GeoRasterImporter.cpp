/*
 * Finds out where a raster lies on the Earth and hands it to GeoRasterWriter with a geotransform
 * and a coordinate system. The sources are tried in order: the geotransform GDAL reports, ground
 * control points in the raster, then the .aux.xml side file. Control points are first fitted to a
 * plane, which gives them a geotransform of their own; that one and the side file's are laid over
 * the raster by writeWithGeoTransform(). Failures go into the shared MapImportResult, whose fail()
 * also gives the status to return.
 */
#include "roamtrace/maputils/import/GeoRasterImporter.h"

#include "roamtrace/maputils/import/AuxXmlGeoreference.h"
#include "roamtrace/maputils/import/GdalSession.h"
#include "roamtrace/maputils/import/GeoRasterWriter.h"
#include "roamtrace/maputils/import/WorldFile.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <optional>
#include <cmath>
#include <utility>
#include <vector>

namespace roamtrace::maputils {

using Dataset = GdalSession::Dataset;
using Srs = GdalSession::Srs;
using Status = MapImportResult::Status;
using gpsutils::GeoPoint;
using gpsutils::PlaneTransform;
using gpsutils::TangentPlaneFit;

namespace {

// A side file's problem after the name its caller already gives: "line N: reason".
QString lineAndReason(const gpsutils::Problem& problem)
{
    return QString::fromStdString(gpsutils::Problem({}, problem.line(), problem.reason()).text());
}

} // namespace

Status GeoRasterImporter::importFile(
    const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const
{
    // Declared before the dataset, so it is destroyed after it: handles close while GDAL's
    // messages are still held back.
    const GdalSession gdal;
    if (const auto refused = MapFileGuard::admits(file); !refused) {
        return result.fail(file, QString::fromStdString(refused.problem().reason()));
    }
    // GDAL reads a world file leniently ("2.5abc" as 2.5): it is read here first, strictly.
    if (const QString world = WorldFile::besideImage(file); !world.isEmpty()) {
        // A world file that cannot be read strictly stops the import even when the raster has tags
        // of its own.
        if (const auto read = WorldFile::read(world); !read) {
            return result.fail(world, QStringLiteral("not a world file: %1").arg(lineAndReason(read.problem())));
        }
    }
    // Georeferenced by its own tags or by a world file beside it.
    const gpsutils::Result<void*> opened = MapFileGuard::openRaster(file, MapFileGuard::SCANDRIVERS, true);
    if (!opened) {
        return result.fail(file,
            QStringLiteral("not an image that can be read (%1)")
                .arg(QString::fromStdString(opened.problem().reason())));
    }
    Dataset ds(*opened);
    auto* h = static_cast<GDALDatasetH>(ds.get());
    if (GDALGetRasterCount(h) < 1) {
        return result.fail(file, QStringLiteral("holds no raster"));
    }
    std::array<double, 6> gt{};
    // gt serves as a test here; the writer reads the geotransform from the dataset again. A raster
    // with both a geotransform and control points is placed by the geotransform.
    if (GDALGetGeoTransform(h, gt.data()) != CE_None) {
        if (const int count = GDALGetGCPCount(h); count > 0) {
            // This array belongs to the dataset. Its points are copied into the form that a side
            // file's points have, so that one importGcps() serves both.
            const GDAL_GCP* own = GDALGetGCPs(h);
            std::vector<AuxXmlGeoreference::ControlPoint> gcps;
            for (int k = 0; k < count; ++k) {
                gcps.push_back({ own[k].dfGCPPixel, own[k].dfGCPLine, own[k].dfGCPX, own[k].dfGCPY });
            }
            // Stays null when the points name no coordinate system, which importGcps() reports.
            Srs srs;
            if (OGRSpatialReferenceH gcpSrs = GDALGetGCPSpatialRef(h)) {
                // A clone, because the original belongs to the dataset and its axis order is
                // changed next.
                srs.reset(OSRClone(gcpSrs));
                OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
            }
            return importGcps(ds.get(), gcps, srs.get(), file, file, outDir, progress, result);
        }
        if (const QString aux = AuxXmlGeoreference::sideFileOf(file); QFileInfo::exists(aux)) {
            return importAux(ds.get(), aux, file, outDir, progress, result);
        }
        return result.fail(file,
            QStringLiteral("has no georeferencing (no GeoTIFF tags, no ground control points and no world file "
                           "beside it)"));
    }
    Srs srs;
    if (OGRSpatialReferenceH own = GDALGetSpatialRef(h)) {
        srs.reset(OSRClone(own));
        OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    } else {
        const QFileInfo info(file);
        // completeBaseName() drops the last suffix alone: town.2.tif looks for town.2.prj.
        const QString prj = info.dir().filePath(info.completeBaseName() + QStringLiteral(".prj"));
        QFile f(prj);
        if (!MapFileGuard::admits(prj) || !f.open(QIODevice::ReadOnly)) {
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
        // Set after the definition is read in, so that the order holds for the system just loaded:
        // a geographic one may name latitude first, and the writer takes x as longitude.
        OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    }
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(h));
    const QString drv = QString::fromLatin1(driver ? driver : "");
    // Scans Qt reads as they are are copied; anything else becomes a PNG.
    const bool copyAsIs = drv == QLatin1String("JPEG") || drv == QLatin1String("PNG");
    GeoRasterWriter writer(outDir, progress, result);
    return writer.write(h, srs.get(), file, QFileInfo(file).completeBaseName(), copyAsIs);
}

// Turns control points into a geotransform in four steps: positions in WGS 84, an affine fit in a
// tangent plane, the inverse of that fit read off at three pixel corners, then the same writing
// path that a side file's geotransform takes. The dataset stays with the caller, who closes it.
Status GeoRasterImporter::importGcps(void* dataset, const std::vector<AuxXmlGeoreference::ControlPoint>& gcps,
    void* srs, const QString& source, const QString& file, const QString& outDir, const Progress& progress,
    MapImportResult& result) const
{
    auto* h = static_cast<GDALDatasetH>(dataset);
    const int count = static_cast<int>(gcps.size());
    // An affine map has six unknowns and a point gives two equations, so three points are the
    // least that settle it.
    if (count < 3 || srs == nullptr) {
        return result.fail(source,
            count < 3 ? QStringLiteral("has %1 ground control points; a map needs 3 or more").arg(count)
                      : QStringLiteral("has ground control points in no known coordinate system"));
    }
    Srs wgs84 = GdalSession::epsg(4326);
    GdalSession::Transform ct(OCTNewCoordinateTransformation(
        static_cast<OGRSpatialReferenceH>(srs), static_cast<OGRSpatialReferenceH>(wgs84.get())));
    if (!ct) {
        return result.fail(source,
            QStringLiteral("unknown coordinate system of its ground control points: %1 (%2)")
                .arg(GdalSession::srsName(srs), GdalSession::reason("no transformation")));
    }
    // The least-squares affine fit that calibration makes of reference points, in the plane
    // tangent at the map's centre; a GCP's pixel counts from the pixel's corner.
    std::vector<TangentPlaneFit::Sample> samples;
    for (const AuxXmlGeoreference::ControlPoint& p : gcps) {
        double lon = p.x;
        double lat = p.y;
        // OCTTransform() overwrites lon and lat in place, so the tests after it see the converted
        // values. A latitude beyond 90 degrees is refused like a failed conversion.
        if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(ct.get()), 1, &lon, &lat, nullptr) ||
            !std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0) {
            return result.fail(
                source, QStringLiteral("ground control point %1 has no position in WGS 84").arg(samples.size() + 1));
        }
        // GDAL puts the centre of the first pixel at 0.5, the map model at 0: a point at 120.5
        // becomes sample 120.
        samples.push_back({ p.pixel - 0.5, p.line - 0.5, GeoPoint(lat, lon, 0.0) });
    }
    // Integer division gives a whole pixel: a width of 101 gives 50, the middle one.
    const double cx = GDALGetRasterXSize(h) / 2;
    const double cy = GDALGetRasterYSize(h) / 2;
    TangentPlaneFit fit;
    PlaneTransform pixelToPlane;
    // Both directions are needed: the fit takes positions to pixels for the residuals, its inverse
    // takes pixels to the plane for the geotransform. With at least three points, front() has
    // something to return.
    if (!fit.fit(samples.front().position, cx, cy, samples) || !fit.planeToPixel().inverse(pixelToPlane)) {
        return result.fail(source,
            QStringLiteral("its %1 ground control points fit no map (they lie in a line, or the map would be "
                           "mirrored)")
                .arg(count));
    }
    // Each point's residual, in pixels and, through the fit's scale, in metres on the ground.
    std::vector<MapImportResult::ControlPoint> residuals;
    for (int k = 0; k < count; ++k) {
        TangentPlaneFit::Sample& s = samples[static_cast<std::size_t>(k)];
        double x = 0.0;
        double y = 0.0;
        fit.pixelOf(s.position, x, y);
        // A residual is a difference of two pixels, so the linear part of pixelToPlane is applied
        // without its offset. With m11 = 2 and m21 = 0, being 1.5 pixels off to the right is 3 m
        // east.
        const double east = pixelToPlane.m11 * (x - s.x) + pixelToPlane.m21 * (y - s.y);
        const double north = pixelToPlane.m12 * (x - s.x) + pixelToPlane.m22 * (y - s.y);
        residuals.push_back({ gcps[static_cast<std::size_t>(k)].pixel, gcps[static_cast<std::size_t>(k)].line,
            std::hypot(x - s.x, y - s.y), std::hypot(east, north) });
    }
    // Kept aside because the writer sets result.residual anew from its own fit; the larger of the
    // two is reported afterwards.
    const double gcpResidual = fit.maxResidual(samples);
    // The fit as a geotransform in the plane tangent at its centre, on the map model's sphere.
    const GeoPoint& c = fit.centre();
    const QByteArray plane = QStringLiteral("+proj=ortho +lat_0=%1 +lon_0=%2 +R=6366707 +units=m +no_defs")
                                 .arg(c.lat, 0, 'f', 9)
                                 .arg(c.lon, 0, 'f', 9)
                                 .toLatin1();
    // In the map model the outer corner of the first pixel is (-0.5, -0.5), and a geotransform
    // starts there. The next two points lie one pixel to the right and one pixel down.
    const PlaneTransform::Point o = pixelToPlane.apply(-0.5, -0.5);
    const PlaneTransform::Point ex = pixelToPlane.apply(0.5, -0.5);
    const PlaneTransform::Point ey = pixelToPlane.apply(-0.5, 0.5);
    // GDAL's order is x origin, x per column, x per row, then the same for y. With o = (-100,
    // 100), ex = (-98, 100) and ey = (-100, 98) this gives {-100, 2, 0, 100, 0, -2}: pixels of 2
    // m, north up.
    std::array<double, 6> gt{ o.x, ex.x - o.x, ey.x - o.x, o.y, ex.y - o.y, ey.y - o.y };
    Srs ortho = GdalSession::newSrs();
    if (OSRSetFromUserInput(static_cast<OGRSpatialReferenceH>(ortho.get()), plane.constData()) != OGRERR_NONE) {
        return result.fail(file, QStringLiteral("no plane at its centre (%1)").arg(GdalSession::reason("PROJ")));
    }
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(ortho.get()), OAMS_TRADITIONAL_GIS_ORDER);
    const Status s = writeWithGeoTransform(dataset, gt, ortho.get(), file, outDir, progress, result);
    // The control points' own residuals, as calibration shows those of reference points.
    result.residual = std::max(result.residual, gcpResidual);
    if (s == Status::Done) {
        result.controlPoints = std::move(residuals);
    }
    return s;
}

Status GeoRasterImporter::importAux(void* dataset, const QString& aux, const QString& file, const QString& outDir,
    const Progress& progress, MapImportResult& result) const
{
    const gpsutils::Result<AuxXmlGeoreference> g = AuxXmlGeoreference::read(aux);
    if (!g) {
        return result.fail(aux, QStringLiteral("no georeferencing read: %1").arg(lineAndReason(g.problem())));
    }
    if (!g->hasGeoTransform) {
        // The points of its GCP list, in the list's coordinate system and axis order.
        Srs srs;
        if (!g->gcpSrs.isEmpty()) {
            srs = GdalSession::newSrs();
            CPLErrorReset();
            auto* s = static_cast<OGRSpatialReferenceH>(srs.get());
            if (OSRSetFromUserInput(s, g->gcpSrs.constData()) != OGRERR_NONE) {
                return result.fail(aux,
                    QStringLiteral("unknown coordinate system of its ground control points (%1)")
                        .arg(GdalSession::reason("no SRS")));
            }
            if (g->gcpAxisMapping.empty()) {
                // An explicit mapping takes the place of this default. For EPSG 4326, whose first
                // axis is latitude, "2,1" says that the first value of a point is axis 2, the
                // longitude, which comes to the same order.
                OSRSetAxisMappingStrategy(s, OAMS_TRADITIONAL_GIS_ORDER);
            } else if (static_cast<int>(g->gcpAxisMapping.size()) != OSRGetAxesCount(s) ||
                OSRSetDataAxisToSRSAxisMapping(
                    s, static_cast<int>(g->gcpAxisMapping.size()), g->gcpAxisMapping.data()) != OGRERR_NONE) {
                return result.fail(aux, QStringLiteral("GCPList: an axis mapping its coordinate system has not"));
            }
        }
        return importGcps(dataset, g->gcps, srs.get(), aux, file, outDir, progress, result);
    }
    Srs srs = GdalSession::newSrs();
    CPLErrorReset();
    if (g->srs.isEmpty() ||
        OSRSetFromUserInput(static_cast<OGRSpatialReferenceH>(srs.get()), g->srs.constData()) != OGRERR_NONE) {
        return result.fail(aux, QStringLiteral("unknown coordinate system (%1)").arg(GdalSession::reason("no SRS")));
    }
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    return writeWithGeoTransform(dataset, g->geoTransform, srs.get(), file, outDir, progress, result);
}

// The geotransform is set on a virtual copy, not on the dataset opened from the source. The copy
// reads its pixels from dataset, which must stay open until the copy is closed. Its name carries
// the dataset's address, so two datasets open at once get two names.
Status GeoRasterImporter::writeWithGeoTransform(void* dataset, const std::array<double, 6>& geoTransform, void* srs,
    const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const
{
    auto* h = static_cast<GDALDatasetH>(dataset);
    std::array<double, 6> gt = geoTransform;
    // The raster as it stands with that geotransform: an in-memory VRT over it.
    const QByteArray vrtName =
        QStringLiteral("/vsimem/roamtrace-gcp-%1.vrt").arg(reinterpret_cast<quintptr>(dataset)).toLatin1();
    CPLStringList args;
    args.AddString("-of");
    args.AddString("VRT");
    GDALTranslateOptions* opts = GDALTranslateOptionsNew(args.List(), nullptr);
    int usageError = FALSE;
    CPLErrorReset();
    Dataset vrt(GDALTranslate(vrtName.constData(), h, opts, &usageError));
    GDALTranslateOptionsFree(opts);
    if (!vrt || GDALSetGeoTransform(static_cast<GDALDatasetH>(vrt.get()), gt.data()) != CE_None) {
        vrt.reset();
        VSIUnlink(vrtName.constData());
        return result.fail(file, QStringLiteral("cannot be read (%1)").arg(GdalSession::reason("translation failed")));
    }
    // Asked of the original dataset: the driver of the copy is VRT, and going by that would turn
    // JPEG and PNG scans into new PNG files.
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(h));
    const QString drv = QString::fromLatin1(driver ? driver : "");
    const bool copyAsIs = drv == QLatin1String("JPEG") || drv == QLatin1String("PNG");
    GeoRasterWriter writer(outDir, progress, result);
    const Status s = writer.write(vrt.get(), srs, file, QFileInfo(file).completeBaseName(), copyAsIs);
    // Closed before its name is unlinked: a VRT whose geotransform was changed is written out to
    // its name when it closes.
    vrt.reset();
    VSIUnlink(vrtName.constData());
    return s;
}

} // namespace roamtrace::maputils
