/*
 * Imports maps into an output folder: a georeferenced raster, or an OziExplorer .map with its
 * scan, becomes an image and a reference file, while MBTiles go to MbtilesImporter. importFile
 * clears the results of the last run and chooses the path by kind. importRaster and importOziMap
 * each prepare an open GDAL dataset with a geotransform and a coordinate system, and
 * importGeoreferenced takes it from there: it measures how well five reference points describe the
 * map, warps the map and calls itself once more if they do not, then writes the files. Failures
 * return a Status and leave their text in myError.
 */
#include "roamtrace/maputils/MapImporter.h"

#include "roamtrace/gpsutils/mapfiles/OziMapFile.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/MbtilesImporter.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::GeoPoint;
using gpsutils::MapReferenceFile;
using gpsutils::TangentPlaneFit;

namespace {

// The deleters let unique_ptr own GDAL's untyped handles, so that each early return releases them.
// One deleter type per kind of handle also keeps Dataset, Srs and Transform from being assigned to
// each other, although all of them hold a void*.
struct DatasetCloser {
    void operator()(void* ds) const { GDALClose(static_cast<GDALDatasetH>(ds)); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;
// Destroys the handle outright, so an Srs may hold only a reference that was created or cloned
// here, not one that still belongs to a dataset.
struct SrsCloser {
    void operator()(void* s) const { OSRDestroySpatialReference(static_cast<OGRSpatialReferenceH>(s)); }
};
using Srs = std::unique_ptr<void, SrsCloser>;
struct TransformCloser {
    void operator()(void* t) const
    {
        OCTDestroyCoordinateTransformation(static_cast<OGRCoordinateTransformationH>(t));
    }
};
using Transform = std::unique_ptr<void, TransformCloser>;

// Driver registration and the configuration option are global to the process, so they are set once
// however many importers are constructed, also from several threads.
void initGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // No .aux.xml side files beside what we read or write.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    });
}

// GDAL's reasons go into our messages, not onto stderr.
class QuietGdal {
public:
    // Handlers form a stack, so the one active before comes back when the object goes out of
    // scope. The last error is still recorded under the quiet handler, which is what gdalReason()
    // reads.
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// Reads the last recorded error, which may stem from an earlier call. Callers therefore use
// CPLErrorReset() before the operation whose reason they want to quote; the fallback is used when
// GDAL left no text.
QString gdalReason(const char* fallback)
{
    const char* msg = CPLGetLastErrorMsg();
    return QString::fromUtf8(msg && *msg ? msg : fallback);
}

// Traditional order means x is longitude or easting and y is latitude or northing. Without it
// EPSG:4326 would take and give latitude first, and the coordinate pairs in this code would be
// swapped.
Srs newSrs()
{
    Srs s(OSRNewSpatialReference(nullptr));
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(s.get()), OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

// Null when PROJ does not know the code; importOziMap() turns that into a message about the datum
// or the projection.
Srs epsg(int code)
{
    Srs s = newSrs();
    if (OSRImportFromEPSG(static_cast<OGRSpatialReferenceH>(s.get()), code) != OGRERR_NONE) {
        return nullptr;
    }
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(s.get()), OAMS_TRADITIONAL_GIS_ORDER);
    return s;
}

QString srsName(void* srs)
{
    const char* name = OSRGetName(static_cast<OGRSpatialReferenceH>(srs));
    return QString::fromUtf8(name ? name : "unnamed");
}

// Six decimals of a degree are about 0.11 m of latitude: 50.12345678 becomes 50.123457.
double round6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// Writes src's bytes as dst, whole or not at all.
[[nodiscard]] bool copyAtomically(const QString& src, const QString& dst, QString& error)
{
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    QSaveFile out(dst);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    // Copied in pieces of 1 MiB, so a large scan is never held in memory whole.
    QByteArray buf;
    while (!(buf = in.read(1 << 20)).isEmpty()) {
        if (out.write(buf) != buf.size()) {
            error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    // read() returns an empty array at the end of the file and also on an error, so only this
    // check tells a complete copy from one cut short.
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        out.cancelWriting();
        return false;
    }
    // Until commit() succeeds, dst does not appear (or keeps its old content); the bytes are in a
    // temporary file that QSaveFile discards.
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

// Compares paths with links and relative parts resolved. Both files must exist, because
// canonicalFilePath() is empty for a missing file and two missing files would then count as the
// same.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// GDAL reports a fraction from 0 to 1, passed on as whole percent (0.427 gives 42). data points to
// a std::function; a null pointer or an empty function means nobody is listening and the work goes
// on.
int progressToPercent(double complete, const char*, void* data)
{
    auto* progress = static_cast<std::function<bool(int)>*>(data);
    // FALSE makes GDAL stop and fail the translation.
    return progress == nullptr || !*progress || (*progress)(static_cast<int>(complete * 100.0)) ? TRUE : FALSE;
}

// Datum names of OziExplorer files and the geographic coordinate systems PROJ knows them by.
struct NamedCode {
    const char* name;
    int epsg;
};
// codeOf() compares whole names, so an entry must be spelled as in the .map file, and several
// names may share one code, as the three NAD27 variants do. No entry may have code 0, which
// codeOf() returns for an unknown name.
constexpr std::array<NamedCode, 25> OZIDATUMS{{
    {"WGS 84", 4326},
    {"WGS 72", 4322},
    {"NAD27 CONUS", 4267},
    {"NAD27 Canada", 4267},
    {"NAD27 Alaska", 4267},
    {"NAD83", 4269},
    {"Ord Srvy Grt Britn", 4277},
    {"European 1950", 4230},
    {"European 1979", 4668},
    {"Potsdam Rauenberg DHDN", 4314},
    {"Pulkovo 1942 (1)", 4284},
    {"Pulkovo 1942 (2)", 4284},
    {"Ireland 1965", 4299},
    {"Geodetic Datum '49", 4272},
    {"Rijksdriehoeksmeting", 4289},
    {"CH-1903", 4149},
    {"RT 90", 4124},
    {"ETRS 89", 4258},
    {"GDA 94", 4283},
    {"NZGD2000", 4167},
    {"Australian Geodetic 1984", 4203},
    {"Tokyo", 4301},
    {"S-JTSK", 4156},
    {"Hermannskogel", 4312},
    {"NTF France", 4275},
}};

// National grids named by OziExplorer that stand for one projected system each.
constexpr std::array<NamedCode, 7> OZIGRIDS{{
    {"(BNG) British National Grid", 27700},
    {"(IG) Irish Grid", 29902},
    {"(NZG) New Zealand Grid", 27200},
    {"(SG) Swedish Grid", 3021},
    {"(SUI) Swiss Grid", 21781},
    {"(ITA1) Italy Grid Zone 1", 3003},
    {"(ITA2) Italy Grid Zone 2", 3004},
}};

// The code of the first entry whose name matches regardless of case ("wgs 84" gives 4326), or 0
// when there is none.
int codeOf(const auto& table, const std::string& name)
{
    for (const NamedCode& c : table) {
        if (QString::fromLatin1(c.name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
            return c.epsg;
        }
    }
    return 0;
}

// Least squares of v = c0 + c1 x + c2 y; with two points (or points on one line) a north-up
// fit with a scale per axis. False when the points define no map.
[[nodiscard]] bool fitPlane(const std::vector<std::array<double, 3>>& xyv, bool xAxis, std::array<double, 3>& c)
{
    const std::size_t n = xyv.size();
    if (n >= 3) {
        double sx = 0, sy = 0, sv = 0;
        for (const auto& p : xyv) {
            sx += p[0];
            sy += p[1];
            sv += p[2];
        }
        // Sums are taken around the mean. Eastings and northings run to millions, and squaring
        // them directly would lose the digits that the slopes depend on.
        const double count = static_cast<double>(n);
        const double mx = sx / count, my = sy / count, mv = sv / count;
        double xx = 0, xy = 0, yy = 0, xv = 0, yv = 0;
        for (const auto& p : xyv) {
            const double dx = p[0] - mx, dy = p[1] - my, dv = p[2] - mv;
            xx += dx * dx;
            xy += dx * dy;
            yy += dy * dy;
            xv += dx * dv;
            yv += dy * dv;
        }
        // det equals xx * yy * (1 - r²), with r the correlation of x and y, so the limit is
        // relative and works for any image size. Points on one line give a det near 0, or exactly
        // 0 when the line is horizontal or vertical, and go on to the north-up fit below.
        const double det = xx * yy - xy * xy;
        if (det > 1e-9 * (xx * yy) && det > 0) {
            c[1] = (xv * yy - yv * xy) / det;
            c[2] = (yv * xx - xv * xy) / det;
            c[0] = mv - c[1] * mx - c[2] * my;
            return true;
        }
    }
    if (n < 2) {
        return false;
    }
    // North up: easting follows x only, northing y only.
    const auto& a = xyv.front();
    // Only the first and last points count here, even when more points lie on the line.
    const auto& b = xyv.back();
    // Less than one pixel apart along the axis in question gives no usable scale. Two points on
    // the same row can thus fit x but fail for y, and the caller then rejects the map.
    const double d = xAxis ? b[0] - a[0] : b[1] - a[1];
    if (std::fabs(d) < 1.0) {
        return false;
    }
    // Example for the x axis: x = 0 at 500000 and x = 1000 at 510000 give k = 10 and c = {500000,
    // 10, 0}.
    const double k = (b[2] - a[2]) / d;
    c = xAxis ? std::array<double, 3>{a[2] - k * a[0], k, 0.0}
              : std::array<double, 3>{a[2] - k * a[1], 0.0, k};
    return true;
}

} // namespace

// GDAL's drivers have to be registered before any file is opened, so this happens at construction.
MapImporter::MapImporter(QString outDir) : myOutDir(std::move(outDir))
{
    initGdal();
}

// The suffix decides first, without opening the file. Otherwise the SQLite signature in the first
// 16 bytes reveals an MBTiles file under another name; whatever is left, unreadable files
// included, counts as a raster, and opening it later gives the error.
QString MapImporter::kindOf(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("map")) {
        return QStringLiteral("map");
    }
    if (suffix == QLatin1String("mbtiles")) {
        return QStringLiteral("mbtiles");
    }
    QFile f(file);
    if (f.open(QIODevice::ReadOnly) && f.read(16).startsWith("SQLite format 3")) {
        return QStringLiteral("mbtiles");
    }
    return QStringLiteral("raster");
}

// Returns false when the listener asks to stop; without a listener the answer is always to go on.
bool MapImporter::progress(int percent)
{
    return !myProgress || myProgress(std::clamp(percent, 0, 100));
}

// Returns Status::Failed so that callers can set the message and leave in one statement.
MapImporter::Status MapImporter::fail(const QString& file, const QString& reason)
{
    myError = file + QStringLiteral(": ") + reason;
    return Status::Failed;
}

MapImporter::Status MapImporter::importFile(const QString& file)
{
    // All results are cleared before the first check, so a failed call does not show files or a
    // residual from the call before.
    myWritten.clear();
    mySkipped.clear();
    myError.clear();
    myResidual = 0.0;
    myWarped = false;
    const QFileInfo info(file);
    if (!info.isFile()) {
        return fail(file, info.exists() ? QStringLiteral("not a file") : QStringLiteral("no such file"));
    }
    if (!QFileInfo(myOutDir).isDir()) {
        return fail(myOutDir, QStringLiteral("not a folder"));
    }
    // Lives until importFile() returns and so covers the whole import, whichever branch is taken.
    QuietGdal quiet;
    const QString kind = kindOf(file);
    if (kind == QLatin1String("mbtiles")) {
        MbtilesImporter mb(myOutDir);
        mb.setProgress(myProgress);
        const MbtilesImporter::Status s = mb.importFile(file);
        // The results are copied over so that callers read them from this object for every kind of
        // file. myWarped stays false on this path.
        myWritten = mb.written();
        mySkipped = mb.skipped();
        myError = mb.errorText();
        myResidual = mb.fitResidual();
        return s == MbtilesImporter::Status::Done     ? Status::Done
               : s == MbtilesImporter::Status::Exists ? Status::Exists
                                                      : Status::Failed;
    }
    if (kind == QLatin1String("map")) {
        return importOziMap(file);
    }
    return importRaster(file);
}

// Needs a geotransform and a coordinate system. The second comes from the file itself or else from
// a .prj with the same base name (scan.v2.tif looks for scan.v2.prj); without either the import
// fails rather than assuming one.
MapImporter::Status MapImporter::importRaster(const QString& file)
{
    CPLErrorReset();
    const QByteArray path = file.toLocal8Bit();
    Dataset ds(GDALOpen(path.constData(), GA_ReadOnly));
    if (!ds) {
        return fail(file, QStringLiteral("not an image that can be read (%1)")
                              .arg(gdalReason("unknown format")));
    }
    auto* h = static_cast<GDALDatasetH>(ds.get());
    if (GDALGetRasterCount(h) < 1) {
        return fail(file, QStringLiteral("holds no raster"));
    }
    std::array<double, 6> gt{};
    if (GDALGetGeoTransform(h, gt.data()) != CE_None) {
        return fail(file, QStringLiteral("has no georeferencing (no GeoTIFF tags and no world file "
                                         "beside it)"));
    }
    Srs srs;
    if (OGRSpatialReferenceH own = GDALGetSpatialRef(h)) {
        // The handle from GDALGetSpatialRef() belongs to the dataset, so a clone is taken: Srs
        // destroys what it holds, and the axis order can be changed without touching the dataset.
        srs.reset(OSRClone(own));
        OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    } else {
        const QFileInfo info(file);
        const QString prj = info.dir().filePath(info.completeBaseName() + QStringLiteral(".prj"));
        QFile f(prj);
        if (!f.open(QIODevice::ReadOnly)) {
            return fail(file, QStringLiteral("unknown coordinate system (none in the file and no "
                                             "%1 beside it)")
                                  .arg(QFileInfo(prj).fileName()));
        }
        // At most 64 KiB are read. OSRSetFromUserInput() takes WKT as well as forms such as
        // "EPSG:27700" or a PROJ string, so the .prj may hold any of these.
        const QByteArray text = f.read(1 << 16).trimmed();
        srs = newSrs();
        CPLErrorReset();
        if (text.isEmpty() ||
            OSRSetFromUserInput(static_cast<OGRSpatialReferenceH>(srs.get()), text.constData()) !=
                OGRERR_NONE) {
            return fail(file, QStringLiteral("unknown coordinate system in %1")
                                  .arg(QFileInfo(prj).fileName()));
        }
        OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(srs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    }
    const char* driver = GDALGetDriverShortName(GDALGetDatasetDriver(h));
    const QString drv = QString::fromLatin1(driver ? driver : "");
    // Scans Qt reads as they are are copied; anything else becomes a PNG.
    const bool copyAsIs = drv == QLatin1String("JPEG") || drv == QLatin1String("PNG");
    // ds and srs are passed as bare handles and stay owned here; they have to live until the call
    // returns.
    return importGeoreferenced(h, srs.get(), file, QFileInfo(file).completeBaseName(), copyAsIs, false);
}

// Works in a fixed order: reference points, fit check, warp if needed, check for existing files,
// image, reference file. dsHandle and srsHandle remain the caller's. alreadyWarped marks the
// second pass, on the warped map, and prevents a third.
MapImporter::Status MapImporter::importGeoreferenced(void* dsHandle, void* srsHandle,
                                                     const QString& source,
                                                     const QString& baseName, bool copyAsIs,
                                                     bool alreadyWarped)
{
    auto* ds = static_cast<GDALDatasetH>(dsHandle);
    auto* srs = static_cast<OGRSpatialReferenceH>(srsHandle);
    const int w = GDALGetRasterXSize(ds);
    const int h = GDALGetRasterYSize(ds);
    // With a side of one pixel, opposite corners would coincide and give no scale in that
    // direction.
    if (w < 2 || h < 2) {
        return fail(source, QStringLiteral("is smaller than 2 x 2 pixels"));
    }
    if (w > MAXSIDE || h > MAXSIDE) {
        return fail(source, QStringLiteral("is %1 x %2 pixels; a map may have at most %3 on a side")
                                .arg(w)
                                .arg(h)
                                .arg(MAXSIDE));
    }
    // Not checked again: importRaster() has read it successfully and importOziMap() has set it.
    std::array<double, 6> gt{};
    GDALGetGeoTransform(ds, gt.data());
    Srs wgs84 = epsg(4326);
    CPLErrorReset();
    Transform ct(OCTNewCoordinateTransformation(srs, static_cast<OGRSpatialReferenceH>(wgs84.get())));
    if (!ct) {
        return fail(source, QStringLiteral("unknown coordinate system: %1 cannot be converted to "
                                           "WGS 84 (%2)")
                                .arg(srsName(srs), gdalReason("no transformation")));
    }
    // Pixel (x, y) of the map model is the centre of that pixel.
    auto positionOf = [&](double x, double y, GeoPoint& dest) {
        // The geotransform refers to pixel corners, hence the half pixel. With gt[0] = 500000,
        // gt[1] = 10 and gt[2] = 0, pixel x = 0 lies at 500005.
        double gx = gt[0] + (x + 0.5) * gt[1] + (y + 0.5) * gt[2];
        double gy = gt[3] + (x + 0.5) * gt[4] + (y + 0.5) * gt[5];
        // Points outside the projection's domain can come back as infinite values instead of an
        // error, so the result is tested as well as the return value.
        if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(ct.get()), 1, &gx, &gy, nullptr) ||
            !std::isfinite(gx) || !std::isfinite(gy) || std::fabs(gy) > 90.0) {
            return false;
        }
        dest = GeoPoint(gy, gx, 0.0);
        return true;
    };
    // The order matters: the centre must stay last, since refs.back() serves as the tangent point
    // of the fit and of the warp, and the reference file picks two opposite corners by index.
    const std::array<std::array<int, 2>, 5> refPixels{
        {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {w / 2, h / 2}}};
    std::vector<TangentPlaneFit::Sample> refs;
    for (const auto& p : refPixels) {
        TangentPlaneFit::Sample s{static_cast<double>(p[0]), static_cast<double>(p[1]), {}};
        if (!positionOf(s.x, s.y, s.position)) {
            return fail(source, QStringLiteral("pixel %1,%2 has no position in WGS 84 (%3)")
                                    .arg(p[0])
                                    .arg(p[1])
                                    .arg(gdalReason("outside the coordinate system")));
        }
        // As the reference file will hold them.
        s.position = GeoPoint(round6(s.position.lat), round6(s.position.lon), 0.0);
        refs.push_back(s);
    }
    // 11 x 11 positions spread over the whole image, edges included. They are kept unrounded,
    // while the reference points are rounded, so the residual also contains the error that
    // rounding adds.
    std::vector<TangentPlaneFit::Sample> grid;
    constexpr int STEPS = 10;
    for (int i = 0; i <= STEPS; ++i) {
        for (int j = 0; j <= STEPS; ++j) {
            TangentPlaneFit::Sample s{(w - 1) * static_cast<double>(i) / STEPS,
                                      (h - 1) * static_cast<double>(j) / STEPS, {}};
            if (!positionOf(s.x, s.y, s.position)) {
                return fail(source, QStringLiteral("part of the map has no position in WGS 84"));
            }
            grid.push_back(s);
        }
    }
    TangentPlaneFit fit;
    // A fit that fails outright gets a residual far above any tolerance, and so takes the same
    // path as a bad one.
    myResidual = fit.fit(refs.back().position, refs.back().x, refs.back().y, refs)
                     ? fit.maxResidual(grid)
                     : 1e9;
    if (myResidual > FITTOLERANCE) {
        if (alreadyWarped) {
            return fail(source, QStringLiteral("cannot be drawn within 1 pixel even north up (it "
                                               "spans too much of the Earth: %1 pixels off)")
                                    .arg(myResidual, 0, 'f', 1));
        }
        // Warped once into the plane tangent at its centre, on the map model's sphere, so that
        // north is up and one scale holds everywhere.
        const GeoPoint& c = refs.back().position;
        const QByteArray target =
            QStringLiteral("+proj=ortho +lat_0=%1 +lon_0=%2 +R=6366707 +units=m +no_defs")
                .arg(c.lat, 0, 'f', 9)
                .arg(c.lon, 0, 'f', 9)
                .toLatin1();
        // The source system is passed explicitly, because srs may come from a .prj file and be
        // unknown to the dataset itself.
        char* wkt = nullptr;
        OSRExportToWkt(srs, &wkt);
        GDALRasterBandH band = GDALGetRasterBand(ds, 1);
        // Palette indices cannot be averaged: halfway between colours 2 and 8 lies index 5, which
        // may be a quite different colour. Paletted images therefore use the nearest pixel.
        const bool paletted = GDALGetRasterColorTable(band) != nullptr;
        const bool hasAlpha = GDALGetRasterColorInterpretation(
                                  GDALGetRasterBand(ds, GDALGetRasterCount(ds))) == GCI_AlphaBand;
        CPLStringList args;
        args.AddString("-of");
        args.AddString("VRT");
        args.AddString("-s_srs");
        args.AddString(wkt ? wkt : "");
        args.AddString("-t_srs");
        args.AddString(target.constData());
        args.AddString("-r");
        args.AddString(paletted ? "near" : "bilinear");
        // The warped outline is rarely a rectangle; the added alpha band makes the area outside
        // the source transparent. An alpha band that is already there is used instead.
        if (!hasAlpha && !paletted) {
            args.AddString("-dstalpha");
        }
        // AddString() copies its text, so wkt can go before the options are used.
        CPLFree(wkt);
        GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(args.List(), nullptr);
        // The object's address keeps the in-memory names of importers that exist at the same time
        // apart.
        const QByteArray vrtName =
            QStringLiteral("/vsimem/roamtrace-warp-%1.vrt").arg(reinterpret_cast<quintptr>(this)).toLatin1();
        int usageError = FALSE;
        CPLErrorReset();
        GDALDatasetH src = ds;
        // A warped VRT only describes the operation; pixels are computed from ds when they are
        // read. ds must therefore stay open until the nested call has written the PNG.
        Dataset warped(GDALWarp(vrtName.constData(), nullptr, 1, &src, opts, &usageError));
        GDALWarpAppOptionsFree(opts);
        if (!warped) {
            VSIUnlink(vrtName.constData());
            return fail(source, QStringLiteral("cannot be warped north up (%1)")
                                    .arg(gdalReason("warp failed")));
        }
        Srs ortho = newSrs();
        OSRSetFromUserInput(static_cast<OGRSpatialReferenceH>(ortho.get()), target.constData());
        myWarped = true;
        // The second pass computes everything anew for the warped raster: size limits, reference
        // points and myResidual. It cannot copy the source, whose pixels are not the warped ones,
        // so it writes a PNG with its own name, scan_northup.png for scan.jpg.
        const Status s = importGeoreferenced(warped.get(), ortho.get(), source,
                                             baseName + QStringLiteral("_northup"), false, true);
        // Closed before its file is removed, because closing a VRT can still write to that file.
        warped.reset();
        VSIUnlink(vrtName.constData());
        return s;
    }

    const QString suffix = copyAsIs ? QFileInfo(source).suffix() : QStringLiteral("png");
    const QString imageName = baseName + QLatin1Char('.') + suffix;
    const QString imagePath = QDir(myOutDir).filePath(imageName);
    const QString refPath = QString::fromStdString(
        MapReferenceFile::referenceFileName(imagePath.toStdString()));
    // True for a JPEG or PNG that already lies in the output folder. It is used where it is: not
    // written, not listed in myWritten and not removed if a later step fails.
    const bool imageIsSource = copyAsIs && sameFile(source, imagePath);
    // Both names are checked before anything is written, so Status::Exists leaves the folder as it
    // was.
    if (QFileInfo::exists(refPath)) {
        myError = refPath + QStringLiteral(": exists; nothing imported");
        return Status::Exists;
    }
    if (!imageIsSource && QFileInfo::exists(imagePath)) {
        myError = imagePath + QStringLiteral(": exists; nothing imported");
        return Status::Exists;
    }

    if (!imageIsSource) {
        QString error;
        if (copyAsIs) {
            if (!copyAtomically(source, imagePath, error)) {
                return fail(imagePath, QStringLiteral("cannot write: %1").arg(error));
            }
        } else {
            // Written under a temporary name in the same folder and renamed when complete, so a
            // stopped or failed import leaves no half-written image under the final name. The
            // format has to be given, since .part does not reveal it.
            const QString part = QDir(myOutDir).filePath(QStringLiteral(".%1.part").arg(imageName));
            CPLStringList args;
            args.AddString("-of");
            args.AddString("PNG");
            const int bands = GDALGetRasterCount(ds);
            // PNG holds at most four bands; of an image with more, the first three are taken as
            // the colours.
            if (bands > 4) {
                for (const char* b : {"1", "2", "3"}) {
                    args.AddString("-b");
                    args.AddString(b);
                }
            }
            // Other sample types are stretched from the range found in the data to 0..255; a plain
            // conversion would clip values above 255, as in 16-bit scans.
            if (GDALGetRasterDataType(GDALGetRasterBand(ds, 1)) != GDT_Byte) {
                args.AddString("-ot");
                args.AddString("Byte");
                args.AddString("-scale");
            }
            GDALTranslateOptions* opts = GDALTranslateOptionsNew(args.List(), nullptr);
            // The address of myProgress is handed over, and a false from the listener makes
            // GDALTranslate() fail, so cancelling ends in the failure branch below, which removes
            // the partial file.
            GDALTranslateOptionsSetProgress(opts, progressToPercent, &myProgress);
            int usageError = FALSE;
            CPLErrorReset();
            const QByteArray partName = part.toLocal8Bit();
            Dataset out(GDALTranslate(partName.constData(), ds, opts, &usageError));
            GDALTranslateOptionsFree(opts);
            const bool ok = out != nullptr;
            out.reset(); // closing writes the file
            // The error state is read after closing, because a full disk may show only then.
            // QFile::rename() does not overwrite, so an image that appeared in the meantime is
            // kept and the import fails.
            if (!ok || CPLGetLastErrorType() >= CE_Failure || !QFile::rename(part, imagePath)) {
                const QString why = gdalReason("write failed");
                QFile::remove(part);
                return fail(imagePath, QStringLiteral("cannot write: %1").arg(why));
            }
        }
        myWritten << imagePath;
    }

    MapReferenceFile ref;
    ref.imageName = imageName.toStdString();
    ref.width = w;
    ref.height = h;
    // Points 2 and 0 are the bottom right and top left corners, the pair that lies farthest apart.
    ref.idxRP1 = 2;
    ref.idxRP2 = 0;
    for (std::size_t k = 0; k < refs.size(); ++k) {
        ref.points.emplace_back(refs[k].position.lat, refs[k].position.lon, refPixels[k][0],
                                refPixels[k][1]);
    }
    std::string error;
    // Written last, so a new reference file has its image in place. If it fails, the image is
    // removed again, but only when this import wrote it.
    if (!ref.write(refPath.toStdString(), &error)) {
        if (!imageIsSource) {
            QFile::remove(imagePath);
            myWritten.removeAll(imagePath);
        }
        return fail(refPath, QString::fromStdString(error));
    }
    myWritten << refPath;
    progress(100);
    return Status::Done;
}

// Rebuilds the map's coordinate system from the datum and projection named in the .map, fits a
// geotransform through its calibration points and hands the scan on with both attached.
MapImporter::Status MapImporter::importOziMap(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return fail(file, f.errorString());
    }
    // One byte more than the limit, so that a file that is too large arrives longer than
    // MAXFILESIZE instead of being cut to a length that looks valid.
    const QByteArray text = f.read(static_cast<qint64>(gpsutils::OziMapFile::MAXFILESIZE) + 1);
    gpsutils::OziMapFile map;
    std::string why;
    if (!map.parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), &why)) {
        return fail(file, QString::fromStdString(why));
    }
    // The image lies beside the .map, whatever folder the file names (often a Windows one).
    const QString wanted = QString::fromStdString(map.imageFileName());
    const QDir dir = QFileInfo(file).dir();
    QString image;
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0) {
            image = dir.filePath(entry);
            break;
        }
    }
    if (image.isEmpty()) {
        return fail(file, QStringLiteral("names the image %1, which is not beside it").arg(wanted));
    }
    const int datumCode = codeOf(OZIDATUMS, map.datum);
    if (datumCode == 0) {
        return fail(file, QStringLiteral("datum \"%1\" is not supported")
                              .arg(QString::fromStdString(map.datum)));
    }
    Srs geog = epsg(datumCode);
    if (!geog) {
        return fail(file, QStringLiteral("datum \"%1\" is unknown to PROJ")
                              .arg(QString::fromStdString(map.datum)));
    }
    auto* g = static_cast<OGRSpatialReferenceH>(geog.get());
    const std::string& proj = map.projection;
    // As the calls below use it: 0 and 1 are the latitude and longitude of the origin, 2 the scale
    // factor, 3 and 4 the false easting and northing, 5 and 6 the standard parallels. A scale of 0
    // is taken as not given and replaced by 1.
    const auto& s = map.projectionSetup;
    Srs mapSrs;
    bool gridUsable = true;
    if (proj == "Latitude/Longitude") {
        mapSrs.reset(OSRClone(g));
        // The map's own coordinates are degrees here, so grid values of a point cannot be mixed
        // in; only points with latitude and longitude count.
        gridUsable = false;
    } else if (const int grid = codeOf(OZIGRIDS, proj)) {
        mapSrs = epsg(grid);
    } else {
        mapSrs = newSrs();
        auto* m = static_cast<OGRSpatialReferenceH>(mapSrs.get());
        // The projected system is built on the file's datum, so converting a point from latitude
        // and longitude involves no datum shift.
        OSRCopyGeogCSFrom(m, g);
        OGRErr err = OGRERR_NONE;
        if (proj == "(UTM) Universal Transverse Mercator") {
            int zone = 0;
            bool north = true;
            for (const auto& p : map.points) {
                if (p.hasGrid && p.zone > 0) {
                    zone = p.zone;
                    north = !p.south;
                    break;
                }
            }
            if (zone == 0) {
                for (const auto& p : map.points) {
                    if (p.hasLatLon) {
                        // Used when no point names a zone. Longitude 14.4 gives floor(194.4 / 6) +
                        // 1 = 33; exactly 180 would give 61 and is clamped to 60.
                        zone = std::clamp(static_cast<int>(std::floor((p.lon + 180.0) / 6.0)) + 1, 1, 60);
                        north = p.lat >= 0;
                        break;
                    }
                }
            }
            // Without any usable point the zone stays 0, which is reported as unusable parameters.
            err = zone > 0 ? OSRSetUTM(m, zone, north) : OGRERR_FAILURE;
        } else if (proj == "Transverse Mercator") {
            err = OSRSetTM(m, s[0], s[1], s[2] != 0 ? s[2] : 1.0, s[3], s[4]);
        } else if (proj == "Mercator") {
            err = OSRSetMercator(m, s[0], s[1], s[2] != 0 ? s[2] : 1.0, s[3], s[4]);
        } else if (proj == "Lambert Conformal Conic") {
            err = OSRSetLCC(m, s[5], s[6], s[0], s[1], s[3], s[4]);
        } else if (proj == "Albers Equal Area") {
            err = OSRSetACEA(m, s[5], s[6], s[0], s[1], s[3], s[4]);
        } else {
            return fail(file, QStringLiteral("projection \"%1\" is not supported")
                                  .arg(QString::fromStdString(proj)));
        }
        if (err != OGRERR_NONE) {
            return fail(file, QStringLiteral("projection \"%1\" has unusable parameters")
                                  .arg(QString::fromStdString(proj)));
        }
    }
    if (!mapSrs) {
        return fail(file, QStringLiteral("projection \"%1\" is unknown to PROJ")
                              .arg(QString::fromStdString(proj)));
    }
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(mapSrs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    Transform toMap(OCTNewCoordinateTransformation(g, static_cast<OGRSpatialReferenceH>(mapSrs.get())));
    if (!toMap) {
        return fail(file, QStringLiteral("projection \"%1\" cannot be computed (%2)")
                              .arg(QString::fromStdString(proj), gdalReason("no transformation")));
    }
    // Each point in the map's own coordinates, against the corner-based pixel grid of GDAL.
    std::vector<std::array<double, 3>> forX;
    std::vector<std::array<double, 3>> forY;
    for (const auto& p : map.points) {
        double gx = 0;
        double gy = 0;
        // Grid values are preferred because they are already in the map's system. A point with
        // neither kind of position, or one that cannot be converted, is skipped; the others may
        // still be enough.
        if (p.hasGrid && gridUsable) {
            gx = p.easting;
            gy = p.northing;
        } else if (p.hasLatLon) {
            gx = p.lon;
            gy = p.lat;
            if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(toMap.get()), 1, &gx, &gy, nullptr)) {
                continue;
            }
        } else {
            continue;
        }
        // Calibration pixels are taken as pixel centres, so pixel 0 enters the fit at 0.5. This
        // matches the half pixel that importGeoreferenced() adds when it reads the geotransform.
        forX.push_back({p.x + 0.5, p.y + 0.5, gx});
        forY.push_back({p.x + 0.5, p.y + 0.5, gy});
    }
    std::array<double, 3> cx{};
    std::array<double, 3> cy{};
    if (forX.size() < 2 || !fitPlane(forX, true, cx) || !fitPlane(forY, false, cy)) {
        return fail(file, QStringLiteral("has %1 usable calibration points; at least 2 apart in "
                                         "both directions are needed")
                              .arg(forX.size()));
    }
    const QByteArray imagePath = image.toLocal8Bit();
    CPLErrorReset();
    Dataset img(GDALOpen(imagePath.constData(), GA_ReadOnly));
    if (!img) {
        return fail(image, QStringLiteral("cannot be read (%1)").arg(gdalReason("unknown format")));
    }
    GDALDriverH vrtDriver = GDALGetDriverByName("VRT");
    // The empty name keeps this copy in memory. It refers to the scan's pixels and can take a
    // geotransform and a coordinate system without changing the scan or writing beside it.
    // Declared after img, it is also closed before it.
    Dataset vrt(GDALCreateCopy(vrtDriver, "", static_cast<GDALDatasetH>(img.get()), FALSE, nullptr,
                               nullptr, nullptr));
    if (!vrt) {
        return fail(image, QStringLiteral("cannot be read (%1)").arg(gdalReason("no copy")));
    }
    // fitPlane() returns constant, x slope and y slope, the order of a GDAL geotransform: the
    // first three for easting, the last three for northing.
    std::array<double, 6> gt{cx[0], cx[1], cx[2], cy[0], cy[1], cy[2]};
    GDALSetGeoTransform(static_cast<GDALDatasetH>(vrt.get()), gt.data());
    GDALSetSpatialRef(static_cast<GDALDatasetH>(vrt.get()), static_cast<OGRSpatialReferenceH>(mapSrs.get()));
    const QString suffix = QFileInfo(image).suffix().toLower();
    const bool copyAsIs = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
                          suffix == QLatin1String("png");
    return importGeoreferenced(vrt.get(), mapSrs.get(), image, QFileInfo(image).completeBaseName(),
                               copyAsIs, false);
}

} // namespace roamtrace::maputils
