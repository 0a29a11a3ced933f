/*
 * Writes a georeferenced raster as a map image plus a reference file that ties five of its pixels
 * to positions. write() picks the pixels, fits a plane to them and measures over a grid how far
 * the fit is off. A good fit goes straight to disk. A poor one is warped into a tangent plane and
 * passed to write() again or, when it reaches too far round the Earth, cut by writeParts() into
 * pieces that go through write() themselves. The flags alreadyWarped and isPart bound this
 * recursion. myResult collects the files written, and a failed split deletes them from that list.
 */
#include "roamtrace/maputils/import/GeoRasterWriter.h"

#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/maputils/import/GdalSession.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"

#include "runtime/PartFileRegistry.h"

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

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::GeoPoint;
using gpsutils::MapReferenceFile;
using gpsutils::TangentPlaneFit;
using Dataset = GdalSession::Dataset;
using Srs = GdalSession::Srs;
using Status = MapImportResult::Status;
using Transform = GdalSession::Transform;

namespace {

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
    QByteArray buf;
    // read() returns nothing both at the end and on an error, so the loop ends either way and the
    // error is tested after it. Committing without that test would put a shortened copy in place.
    while (!(buf = in.read(1 << 20)).isEmpty()) {
        if (out.write(buf) != buf.size()) {
            error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // Canonical paths resolve links and dots, so two spellings of one file compare equal. A
    // missing file has an empty canonical path; without the exists() tests two missing files would
    // count as the same.
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

// GDAL's progress callback: data is the Progress that write() registers, and complete runs from 0
// to 1, so 0.426 is passed on as 42. A missing callback counts as consent to go on.
int progressToPercent(double complete, const char*, void* data)
{
    auto* progress = static_cast<MapImportFormat::Progress*>(data);
    // FALSE makes GDAL stop and fail the translation.
    return progress == nullptr || !*progress || (*progress)(static_cast<int>(complete * 100.0)) ? TRUE : FALSE;
}

// Metres a position moves when written with the reference file's 6 decimals of a degree.
double roundingMetres(const GeoPoint& p)
{
    // About 111120 m. Rounding moves a coordinate by up to half a millionth of a degree, 5.6 cm;
    // to the east that shrinks with the cosine of the latitude.
    constexpr double METRESPERDEGREE = 6366707.0 * std::numbers::pi / 180.0;
    const double north = (p.lat - round6(p.lat)) * METRESPERDEGREE;
    const double east = (p.lon - round6(p.lon)) * METRESPERDEGREE * std::cos(p.lat * std::numbers::pi / 180.0);
    return std::hypot(north, east);
}

} // namespace

// Reads the pixels and throws them away. write() calls it after a failed translation, to tell an
// unreadable source from a failed output; it costs a whole pass over the raster, so it is left to
// that case.
gpsutils::Result<void> GeoRasterWriter::readsWhole(void* dsHandle, const QString& source)
{
    auto* ds = static_cast<GDALDatasetH>(dsHandle);
    const int w = GDALGetRasterXSize(ds);
    const int h = GDALGetRasterYSize(ds);
    const int bands = GDALGetRasterCount(ds);
    if (w <= 0 || h <= 0 || bands <= 0) {
        return {};
    }
    // By strips of about 16 MB.
    const int rows = std::clamp(static_cast<int>((16LL << 20) / (static_cast<long long>(w) * bands)), 1, h);
    // For 10000 pixels in 3 bands a row takes 30000 bytes, and a strip holds 16777216 / 30000 =
    // 559 rows. A row longer than 16 MB still gets a strip of one.
    std::vector<unsigned char> buffer(
        static_cast<std::size_t>(w) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(bands));
    for (int y = 0; y < h; y += rows) {
        const int n = std::min(rows, h - y);
        CPLErrorReset();
        if (GDALDatasetRasterIO(ds, GF_Read, 0, y, w, n, buffer.data(), w, n, GDT_Byte, bands, nullptr, 0, 0, 0) !=
            CE_None) {
            return gpsutils::Problem(source.toStdString(),
                QStringLiteral("rows %1 to %2: %3")
                    .arg(y)
                    .arg(y + n - 1)
                    .arg(GdalSession::reason("read failed"))
                    .toStdString());
        }
    }
    return {};
}

bool GeoRasterWriter::chooseReferencePixels(const std::function<bool(double, double, GeoPoint&)>& positionOf, int w,
    int h, std::array<std::array<int, 2>, 5>& pixels)
{
    // 6 decimals of a degree are up to 8 cm: on a map of centimetre pixels (a drone's) a corner
    // written so is pixels off. Near each corner and the centre the pixel whose position the
    // file holds best is taken instead; maps of pixels over 4 m keep theirs (within 0.02 px).
    GeoPoint a;
    GeoPoint b;
    if (!positionOf(w / 2, h / 2, a) || !positionOf(w / 2 + 1, h / 2, b)) {
        return false;
    }
    a.computeCartesian();
    b.computeCartesian();
    if (a.distance(b) > 4.0) {
        return true;
    }
    constexpr int WINDOW = 64; // pixels on a side searched
    // A third of the side at most keeps the windows apart: with w = 100, nx is 33 and they span 0
    // to 32, 34 to 66 and 67 to 99. Below 3 pixels on a side nx is 0, nothing is searched and the
    // entry stays.
    const int nx = std::min(w / 3, WINDOW);
    const int ny = std::min(h / 3, WINDOW);
    GeoPoint p;
    for (auto& px : pixels) {
        // The window from the corner inwards; around the centre for the centre.
        const int x0 = px[0] == 0 ? 0 : px[0] == w - 1 ? w - nx : px[0] - nx / 2;
        const int y0 = px[1] == 0 ? 0 : px[1] == h - 1 ? h - ny : px[1] - ny / 2;
        double best = -1.0;
        for (int y = y0; y < y0 + ny; ++y) {
            for (int x = x0; x < x0 + nx; ++x) {
                if (!positionOf(x, y, p)) {
                    return false;
                }
                const double off = roundingMetres(p);
                if (best < 0.0 || off < best) {
                    best = off;
                    px = { x, y };
                }
            }
        }
    }
    return true;
}

// Order matters here: size limits first, then positions and the fit, then the tests for existing
// files, and files are created after those. copyAsIs says that source's own bytes may serve as the
// image, alreadyWarped that the raster is the outcome of a warp, isPart that it is one piece of a
// split.
Status GeoRasterWriter::write(void* dsHandle, void* srsHandle, const QString& source, const QString& baseName,
    bool copyAsIs, bool alreadyWarped, bool isPart)
{
    auto* ds = static_cast<GDALDatasetH>(dsHandle);
    auto* srs = static_cast<OGRSpatialReferenceH>(srsHandle);
    const int w = GDALGetRasterXSize(ds);
    const int h = GDALGetRasterYSize(ds);
    if (w < 2 || h < 2) {
        return myResult.fail(source, QStringLiteral("is smaller than 2 x 2 pixels"));
    }
    if (w > MAXSIDE || h > MAXSIDE) {
        return myResult.fail(source,
            QStringLiteral("is %1 x %2 pixels; a map may have at most %3 on a side").arg(w).arg(h).arg(MAXSIDE));
    }
    if (static_cast<qint64>(w) * h > MapImportFormat::MAXIMPORTPIXELS) {
        return myResult.fail(source,
            QStringLiteral("is %1 x %2 pixels (%3 million); an import may write at most %4 million")
                .arg(w)
                .arg(h)
                .arg(static_cast<double>(w) * h / 1e6, 0, 'f', 0)
                .arg(MapImportFormat::MAXIMPORTPIXELS / 1000000));
    }
    std::array<double, 6> gt{};
    GDALGetGeoTransform(ds, gt.data());
    Srs wgs84 = GdalSession::epsg(4326);
    CPLErrorReset();
    Transform ct(OCTNewCoordinateTransformation(srs, static_cast<OGRSpatialReferenceH>(wgs84.get())));
    if (!ct) {
        return myResult.fail(source,
            QStringLiteral("unknown coordinate system: %1 cannot be converted to "
                           "WGS 84 (%2)")
                .arg(GdalSession::srsName(srs), GdalSession::reason("no transformation")));
    }
    // Pixel (x, y) of the map model is the centre of that pixel.
    auto positionOf = [&](double x, double y, GeoPoint& dest) {
        // The geotransform counts from pixel corners, hence the added halves: with gt = {10, 0.5,
        // 0, 50, 0, -0.5} pixel (0, 0) lies at 10.25, 49.75. After the transformation gx is the
        // longitude and gy the latitude. A longitude of 200 is stored as -160.
        double gx = gt[0] + (x + 0.5) * gt[1] + (y + 0.5) * gt[2];
        double gy = gt[3] + (x + 0.5) * gt[4] + (y + 0.5) * gt[5];
        if (!OCTTransform(static_cast<OGRCoordinateTransformationH>(ct.get()), 1, &gx, &gy, nullptr) ||
            !std::isfinite(gx) || !std::isfinite(gy) || std::fabs(gy) > 90.0) {
            return false;
        }
        // Longitudes of 0 to 360 (as some GeoTIFFs hold them) written within -180..180.
        dest = GeoPoint(gy, std::remainder(gx, 360.0) + 0.0, 0.0);
        return true;
    };
    // Clockwise from the top left, the centre last: refs.back() is taken as the centre below, and
    // the reference file's idxRP1 and idxRP2 pick corners by their place here.
    std::array<std::array<int, 2>, 5> refPixels{ { { 0, 0 }, { w - 1, 0 }, { w - 1, h - 1 }, { 0, h - 1 },
        { w / 2, h / 2 } } };
    if (!chooseReferencePixels(positionOf, w, h, refPixels)) {
        return myResult.fail(source,
            QStringLiteral("part of the map has no position in WGS 84 (%1)")
                .arg(GdalSession::reason("outside the coordinate system")));
    }
    std::vector<TangentPlaneFit::Sample> refs;
    for (const auto& p : refPixels) {
        TangentPlaneFit::Sample s{ static_cast<double>(p[0]), static_cast<double>(p[1]), {} };
        if (!positionOf(s.x, s.y, s.position)) {
            return myResult.fail(source,
                QStringLiteral("pixel %1,%2 has no position in WGS 84 (%3)")
                    .arg(p[0])
                    .arg(p[1])
                    .arg(GdalSession::reason("outside the coordinate system")));
        }
        // As the reference file will hold them.
        s.position = GeoPoint(round6(s.position.lat), round6(s.position.lon), 0.0);
        // The fit is made from the rounded positions, so that the residual includes what the
        // rounding costs.
        refs.push_back(s);
    }
    // These are 11 x 11 points with unrounded positions. The fit is judged by them and not by its
    // own five points, since the bending of a projection shows between those.
    std::vector<TangentPlaneFit::Sample> grid;
    constexpr int STEPS = 10;
    for (int i = 0; i <= STEPS; ++i) {
        for (int j = 0; j <= STEPS; ++j) {
            TangentPlaneFit::Sample s{ (w - 1) * static_cast<double>(i) / STEPS,
                (h - 1) * static_cast<double>(j) / STEPS, {} };
            if (!positionOf(s.x, s.y, s.position)) {
                return myResult.fail(source, QStringLiteral("part of the map has no position in WGS 84"));
            }
            grid.push_back(s);
        }
    }
    TangentPlaneFit fit;
    // A fit that cannot be made is given a residual of 1e9 pixels, so that it is handled as a poor
    // fit.
    myResult.residual = fit.fit(refs.back().position, refs.back().x, refs.back().y, refs) ? fit.maxResidual(grid) : 1e9;
    if (myResult.residual > MapImportFormat::FITTOLERANCE) {
        if (alreadyWarped) {
            return myResult.fail(source,
                QStringLiteral("cannot be drawn within 1 pixel even north up (it "
                               "spans too much of the Earth: %1 pixels off)")
                    .arg(myResult.residual, 0, 'f', 1));
        }
        // The plane tangent at the centre holds less than a hemisphere: a raster reaching
        // further (a world or hemisphere map) is refused with that reason, not with a pixel of
        // the plane that has no position.
        GeoPoint centre(refs.back().position.lat, refs.back().position.lon, 0.0);
        centre.computeCartesian();
        double reach = 0.0;
        for (TangentPlaneFit::Sample& g : grid) {
            g.position.computeCartesian();
            // The chord between two points becomes an angle, 2 asin(chord / 2R): a chord as long
            // as the radius gives 2 asin(0.5) = 60 degrees. The min() keeps a quotient rounded to
            // above 1 from turning into NaN.
            reach = std::max(reach, 2.0 * std::asin(std::min(1.0, centre.distance(g.position) / (2.0 * 6366707.0))));
        }
        reach *= 180.0 / std::numbers::pi;
        if (reach > MAXREACHDEGREES) {
            // Cut into parts along its pixel grid, each of them then a map of its own.
            int columns = 0;
            int rows = 0;
            // A piece is not split again; should it still reach too far, the import fails with the
            // message below.
            if (!isPart && partsOf(positionOf, w, h, columns, rows)) {
                return writeParts(ds, srsHandle, source, baseName, columns, rows);
            }
            return myResult.fail(source,
                QStringLiteral("reaches %1 degrees from its centre: a map is drawn on one plane tangent to the "
                               "Earth, which holds at most %2, and it cannot be cut into parts that each hold "
                               "(%3 x %4 pixels)")
                    .arg(reach, 0, 'f', 0)
                    .arg(MAXREACHDEGREES, 0, 'f', 0)
                    .arg(w)
                    .arg(h));
        }
        // Warped once into the plane tangent at its centre, on the map model's sphere, so that
        // north is up and one scale holds everywhere.
        const GeoPoint& c = refs.back().position;
        const QByteArray target = QStringLiteral("+proj=ortho +lat_0=%1 +lon_0=%2 +R=6366707 +units=m +no_defs")
                                      .arg(c.lat, 0, 'f', 9)
                                      .arg(c.lon, 0, 'f', 9)
                                      .toLatin1();
        char* wkt = nullptr;
        OSRExportToWkt(srs, &wkt);
        GDALRasterBandH band = GDALGetRasterBand(ds, 1);
        // Palette entries are numbers of colours, and the mean of two of them is an unrelated
        // colour; such a raster is therefore resampled by nearest neighbour.
        const bool paletted = GDALGetRasterColorTable(band) != nullptr;
        const bool hasAlpha =
            GDALGetRasterColorInterpretation(GDALGetRasterBand(ds, GDALGetRasterCount(ds))) == GCI_AlphaBand;
        CPLStringList args;
        args.AddString("-of");
        args.AddString("VRT");
        args.AddString("-s_srs");
        args.AddString(wkt ? wkt : "");
        args.AddString("-t_srs");
        args.AddString(target.constData());
        args.AddString("-r");
        args.AddString(paletted ? "near" : "bilinear");
        // A warped raster leaves empty wedges in its rectangle, and the added alpha band makes
        // them transparent. A raster whose last band is alpha already has one.
        if (!hasAlpha && !paletted) {
            args.AddString("-dstalpha");
        }
        CPLFree(wkt);
        GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(args.List(), nullptr);
        const QByteArray vrtName =
            QStringLiteral("/vsimem/roamtrace-warp-%1.vrt").arg(reinterpret_cast<quintptr>(this)).toLatin1();
        int usageError = FALSE;
        CPLErrorReset();
        GDALDatasetH src = ds;
        Dataset warped(GDALWarp(vrtName.constData(), nullptr, 1, &src, opts, &usageError));
        GDALWarpAppOptionsFree(opts);
        if (!warped) {
            VSIUnlink(vrtName.constData());
            return myResult.fail(
                source, QStringLiteral("cannot be warped north up (%1)").arg(GdalSession::reason("warp failed")));
        }
        Srs ortho = GdalSession::newSrs();
        OSRSetFromUserInput(static_cast<OGRSpatialReferenceH>(ortho.get()), target.constData());
        myResult.warped = true;
        // copyAsIs is false because source's bytes are no longer this image, and alreadyWarped is
        // true so that the next fit is final. The inner call sets myResult.residual again, for the
        // warped raster. The longer name sets the file apart from one that was not warped.
        const Status s =
            write(warped.get(), ortho.get(), source, baseName + QStringLiteral("_northup"), false, true, isPart);
        warped.reset();
        VSIUnlink(vrtName.constData());
        return s;
    }

    const QString suffix = copyAsIs ? QFileInfo(source).suffix() : QStringLiteral("png");
    const QString imageName = baseName + QLatin1Char('.') + suffix;
    const QString imagePath = QDir(myOutDir).filePath(imageName);
    const QString refPath = QString::fromStdString(MapReferenceFile::referenceFileName(imagePath.toStdString()));
    // An import into the source's own folder writes just the reference file. The image is then
    // neither counted as written nor removed when something fails.
    const bool imageIsSource = copyAsIs && sameFile(source, imagePath);
    if (QFileInfo::exists(refPath)) {
        return myResult.exists(refPath);
    }
    if (!imageIsSource && QFileInfo::exists(imagePath)) {
        return myResult.exists(imagePath);
    }

    if (!imageIsSource) {
        QString error;
        if (copyAsIs) {
            if (!copyAtomically(source, imagePath, error)) {
                return myResult.fail(imagePath, QStringLiteral("cannot write: %1").arg(error));
            }
        } else {
            const QString part = QDir(myOutDir).filePath(QStringLiteral(".%1.part").arg(imageName));
            const ivu::PartFileRegistry::Entry removedOnSignal(part);
            CPLStringList args;
            args.AddString("-of");
            args.AddString("PNG");
            const int bands = GDALGetRasterCount(ds);
            // PNG holds at most four bands; of a raster with more, the first three are taken as
            // the picture.
            if (bands > 4) {
                for (const char* b : { "1", "2", "3" }) {
                    args.AddString("-b");
                    args.AddString(b);
                }
            }
            // Without a range, -scale maps the values found in the raster to 0 to 255; a plain
            // conversion would clip those above 255.
            if (GDALGetRasterDataType(GDALGetRasterBand(ds, 1)) != GDT_Byte) {
                args.AddString("-ot");
                args.AddString("Byte");
                args.AddString("-scale");
            }
            GDALTranslateOptions* opts = GDALTranslateOptionsNew(args.List(), nullptr);
            GDALTranslateOptionsSetProgress(opts, progressToPercent, &myProgress);
            int usageError = FALSE;
            CPLErrorReset();
            const QByteArray partName = part.toLocal8Bit();
            Dataset out(GDALTranslate(partName.constData(), ds, opts, &usageError));
            GDALTranslateOptionsFree(opts);
            // Remembered before the close. An error while the last data is written shows in GDAL's
            // last error, which is why that was reset above and is tested next.
            const bool ok = out != nullptr;
            out.reset(); // closing writes the file
            if (!ok || CPLGetLastErrorType() >= CE_Failure || !QFile::rename(part, imagePath)) {
                // Taken first, as readsWhole() resets GDAL's last error.
                const QString why = GdalSession::reason("write failed");
                QFile::remove(part);
                // A source that cannot be read is named as the source, not as what was written.
                if (const gpsutils::Result<void> read = readsWhole(ds, source); !read) {
                    return myResult.fail(source,
                        QStringLiteral("cannot be read: %1").arg(QString::fromStdString(read.problem().reason())));
                }
                return myResult.fail(imagePath, QStringLiteral("cannot write: %1").arg(why));
            }
        }
        myResult.written << imagePath;
    }

    MapReferenceFile ref;
    ref.imageName = imageName.toStdString();
    ref.width = w;
    ref.height = h;
    // Places in refPixels: 2 is the bottom right corner and 0 the top left, the ends of a
    // diagonal.
    ref.idxRP1 = 2;
    ref.idxRP2 = 0;
    for (std::size_t k = 0; k < refs.size(); ++k) {
        ref.points.emplace_back(refs[k].position.lat, refs[k].position.lon, refPixels[k][0], refPixels[k][1]);
    }
    if (const gpsutils::Result<void> written = ref.write(refPath.toStdString()); !written) {
        // An image without its reference file is no map, so a new one is taken back; one that was
        // the source stays.
        if (!imageIsSource) {
            QFile::remove(imagePath);
            myResult.written.removeAll(imagePath);
        }
        return myResult.fail(refPath, QString::fromStdString(written.problem().text()));
    }
    myResult.written << refPath;
    // Done: nothing is left to cancel.
    static_cast<void>(MapImportFormat::report(myProgress, 100));
    return Status::Done;
}

// Measures the middle row and the middle column in degrees of arc and divides by PARTDEGREES,
// rounding up. False means that a position is missing or that the split is not usable; columns and
// rows may have been set all the same.
bool GeoRasterWriter::partsOf(
    const std::function<bool(double, double, GeoPoint&)>& positionOf, int w, int h, int& columns, int& rows)
{
    // Degrees of arc along a line of pixels, summed over short steps.
    const auto arc = [&positionOf](double x0, double y0, double x1, double y1, double& degrees) {
        // The two ends alone would not do: on a map right round the world they meet, and their
        // distance is 0. In 256 steps of about 1.4 degrees the sum comes to 360.
        constexpr int STEPS = 256;
        GeoPoint a;
        GeoPoint b;
        if (!positionOf(x0, y0, a)) {
            return false;
        }
        a.computeCartesian();
        degrees = 0.0;
        for (int k = 1; k <= STEPS; ++k) {
            const double t = static_cast<double>(k) / STEPS;
            if (!positionOf(x0 + t * (x1 - x0), y0 + t * (y1 - y0), b)) {
                return false;
            }
            b.computeCartesian();
            degrees += 2.0 * std::asin(std::min(1.0, a.distance(b) / (2.0 * 6366707.0))) * 180.0 / std::numbers::pi;
            a = b;
        }
        return true;
    };
    double across = 0.0;
    double down = 0.0;
    // Pixel centres are whole numbers, so the middle of 100 pixels is 49.5. The lines measured run
    // from -0.5 to w - 0.5, the outer edges of the raster.
    const double midX = (w - 1) / 2.0;
    const double midY = (h - 1) / 2.0;
    if (!arc(-0.5, midY, w - 0.5, midY, across) || !arc(midX, -0.5, midX, h - 0.5, down)) {
        return false;
    }
    // A whole world's 360 degrees are 6 parts, not 7 for a rounding.
    columns = std::max(1, static_cast<int>(std::ceil(across / PARTDEGREES - 1e-6)));
    rows = std::max(1, static_cast<int>(std::ceil(down / PARTDEGREES - 1e-6)));
    // One part would be no split, and a part under 2 x 2 pixels would be refused by write().
    return columns * rows > 1 && columns * rows <= MAXPARTS && w / columns >= 2 && h / rows >= 2;
}

Status GeoRasterWriter::writeParts(
    void* dsHandle, void* srsHandle, const QString& source, const QString& baseName, int columns, int rows)
{
    auto* ds = static_cast<GDALDatasetH>(dsHandle);
    const int w = GDALGetRasterXSize(ds);
    const int h = GDALGetRasterYSize(ds);
    const int parts = columns * rows;
    // Nothing is kept of a split that fails: the parts written so far go too.
    const auto undo = [this](Status s) {
        for (const QString& f : std::as_const(myResult.written)) {
            QFile::remove(f);
        }
        myResult.written.clear();
        return s;
    };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Equal parts of the pixel grid, the last row and column taking what is left over,
            // each grown by PARTOVERLAP pixels into its neighbours: a warp leaves its outermost
            // pixels partly transparent, which would show as seams between the parts.
            const int x0 = std::max(0, c * (w / columns) - PARTOVERLAP);
            // With w = 1000 and 3 columns, w / columns is 333. The middle part runs from 333 -
            // PARTOVERLAP to 666 + PARTOVERLAP, the last from 666 - PARTOVERLAP to 1000; max() and
            // min() hold the outer parts within the raster.
            const int y0 = std::max(0, r * (h / rows) - PARTOVERLAP);
            const int pw = std::min(w, c == columns - 1 ? w : (c + 1) * (w / columns) + PARTOVERLAP) - x0;
            const int ph = std::min(h, r == rows - 1 ? h : (r + 1) * (h / rows) + PARTOVERLAP) - y0;
            const QByteArray vrtName = QStringLiteral("/vsimem/roamtrace-part-%1-%2-%3.vrt")
                                           .arg(reinterpret_cast<quintptr>(this))
                                           .arg(r)
                                           .arg(c)
                                           .toLatin1();
            CPLStringList args;
            args.AddString("-of");
            args.AddString("VRT");
            args.AddString("-srcwin");
            for (const int v : { x0, y0, pw, ph }) {
                args.AddString(QByteArray::number(v).constData());
            }
            GDALTranslateOptions* opts = GDALTranslateOptionsNew(args.List(), nullptr);
            int usageError = FALSE;
            CPLErrorReset();
            Dataset part(GDALTranslate(vrtName.constData(), ds, opts, &usageError));
            GDALTranslateOptionsFree(opts);
            if (!part) {
                VSIUnlink(vrtName.constData());
                return undo(myResult.fail(source,
                    QStringLiteral("part %1,%2 cannot be cut (%3)")
                        .arg(r + 1)
                        .arg(c + 1)
                        .arg(GdalSession::reason("translation failed"))));
            }
            // The part's share of the progress.
            const int done = r * columns + c;
            // With 6 parts, the third at 50 percent reports (200 + 50) / 6 = 41. The answer of
            // report() is passed back, so a cancel stops the part being written.
            MapImportFormat::Progress share = [this, done, parts](int percent) {
                return MapImportFormat::report(myProgress, (done * 100 + percent) / parts);
            };
            // write() sets the residual anew for its raster; a result of its own keeps the part
            // from overwriting the totals.
            MapImportResult partResult;
            GeoRasterWriter partWriter(myOutDir, share, partResult);
            // Parts are named by row and column from 1, such as map_1_2. copyAsIs is false, since
            // source's file holds the whole raster, and a part that needs a warp gets a plane
            // tangent at its own centre.
            const Status s = partWriter.write(part.get(), srsHandle, source,
                QStringLiteral("%1_%2_%3").arg(baseName).arg(r + 1).arg(c + 1), false, false, true);
            part.reset();
            VSIUnlink(vrtName.constData());
            // Added before the status is looked at, so that undo() also removes files listed by a
            // part that failed.
            myResult.written << partResult.written;
            myResult.residual = std::max(myResult.residual, partResult.residual);
            myResult.warped = myResult.warped || partResult.warped;
            if (s != Status::Done) {
                myResult.problem = partResult.problem;
                return undo(s);
            }
        }
    }
    return Status::Done;
}

} // namespace roamtrace::maputils
