#include "roamtrace/maputils/import/OziMapImporter.h"

#include "roamtrace/gpsutils/mapfiles/OziMapFile.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/maputils/import/GdalSession.h"
#include "roamtrace/maputils/import/GeoRasterWriter.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace roamtrace::maputils {

using Dataset = GdalSession::Dataset;
using Srs = GdalSession::Srs;
using Status = MapImportResult::Status;
using Transform = GdalSession::Transform;

namespace {

// Datum names of OziExplorer files and the geographic coordinate systems PROJ knows them by.
struct NamedCode {
    const char* name;
    int epsg;
};
constexpr std::array<NamedCode, 25> OZIDATUMS{ {
    { "WGS 84", 4326 },
    { "WGS 72", 4322 },
    { "NAD27 CONUS", 4267 },
    { "NAD27 Canada", 4267 },
    { "NAD27 Alaska", 4267 },
    { "NAD83", 4269 },
    { "Ord Srvy Grt Britn", 4277 },
    { "European 1950", 4230 },
    { "European 1979", 4668 },
    { "Potsdam Rauenberg DHDN", 4314 },
    { "Pulkovo 1942 (1)", 4284 },
    { "Pulkovo 1942 (2)", 4284 },
    { "Ireland 1965", 4299 },
    { "Geodetic Datum '49", 4272 },
    { "Rijksdriehoeksmeting", 4289 },
    { "CH-1903", 4149 },
    { "RT 90", 4124 },
    { "ETRS 89", 4258 },
    { "GDA 94", 4283 },
    { "NZGD2000", 4167 },
    { "Australian Geodetic 1984", 4203 },
    { "Tokyo", 4301 },
    { "S-JTSK", 4156 },
    { "Hermannskogel", 4312 },
    { "NTF France", 4275 },
} };

// National grids named by OziExplorer that stand for one projected system each.
constexpr std::array<NamedCode, 7> OZIGRIDS{ {
    { "(BNG) British National Grid", 27700 },
    { "(IG) Irish Grid", 29902 },
    { "(NZG) New Zealand Grid", 27200 },
    { "(SG) Swedish Grid", 3021 },
    { "(SUI) Swiss Grid", 21781 },
    { "(ITA1) Italy Grid Zone 1", 3003 },
    { "(ITA2) Italy Grid Zone 2", 3004 },
} };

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
    const auto& b = xyv.back();
    const double d = xAxis ? b[0] - a[0] : b[1] - a[1];
    if (std::fabs(d) < 1.0) {
        return false;
    }
    const double k = (b[2] - a[2]) / d;
    c = xAxis ? std::array<double, 3>{ a[2] - k * a[0], k, 0.0 } : std::array<double, 3>{ a[2] - k * a[1], 0.0, k };
    return true;
}

} // namespace

bool OziMapImporter::accepts(const QString& file, const QByteArray&) const
{
    return QFileInfo(file).suffix().toLower() == QLatin1String("map");
}

Status OziMapImporter::importFile(
    const QString& file, const QString& outDir, const Progress& progress, MapImportResult& result) const
{
    const GdalSession gdal;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return result.fail(file, f.errorString());
    }
    const QByteArray text = f.read(static_cast<qint64>(gpsutils::OziMapFile::MAXFILESIZE) + 1);
    gpsutils::OziMapFile map;
    if (const gpsutils::Result<void> parsed =
            map.parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        !parsed) {
        return result.fail(file, QString::fromStdString(parsed.problem().reason()));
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
        return result.fail(file, QStringLiteral("names the image %1, which is not beside it").arg(wanted));
    }
    const int datumCode = codeOf(OZIDATUMS, map.datum);
    if (datumCode == 0) {
        return result.fail(
            file, QStringLiteral("datum \"%1\" is not supported").arg(QString::fromStdString(map.datum)));
    }
    Srs geog = GdalSession::epsg(datumCode);
    if (!geog) {
        return result.fail(
            file, QStringLiteral("datum \"%1\" is unknown to PROJ").arg(QString::fromStdString(map.datum)));
    }
    auto* g = static_cast<OGRSpatialReferenceH>(geog.get());
    const std::string& proj = map.projection;
    const auto& s = map.projectionSetup;
    Srs mapSrs;
    bool gridUsable = true;
    if (proj == "Latitude/Longitude") {
        mapSrs.reset(OSRClone(g));
        gridUsable = false;
    } else if (const int grid = codeOf(OZIGRIDS, proj)) {
        mapSrs = GdalSession::epsg(grid);
    } else {
        mapSrs = GdalSession::newSrs();
        auto* m = static_cast<OGRSpatialReferenceH>(mapSrs.get());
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
                        // A longitude past +-180 (the file allows +-360) takes the edge zone.
                        zone = std::clamp(gpsutils::GeoPoint::utmZoneOf(p.lat, p.lon), 1, 60);
                        north = p.lat >= 0;
                        break;
                    }
                }
            }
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
            return result.fail(
                file, QStringLiteral("projection \"%1\" is not supported").arg(QString::fromStdString(proj)));
        }
        if (err != OGRERR_NONE) {
            return result.fail(
                file, QStringLiteral("projection \"%1\" has unusable parameters").arg(QString::fromStdString(proj)));
        }
    }
    if (!mapSrs) {
        return result.fail(
            file, QStringLiteral("projection \"%1\" is unknown to PROJ").arg(QString::fromStdString(proj)));
    }
    OSRSetAxisMappingStrategy(static_cast<OGRSpatialReferenceH>(mapSrs.get()), OAMS_TRADITIONAL_GIS_ORDER);
    Transform toMap(OCTNewCoordinateTransformation(g, static_cast<OGRSpatialReferenceH>(mapSrs.get())));
    if (!toMap) {
        return result.fail(file,
            QStringLiteral("projection \"%1\" cannot be computed (%2)")
                .arg(QString::fromStdString(proj), GdalSession::reason("no transformation")));
    }
    // Each point in the map's own coordinates, against the corner-based pixel grid of GDAL.
    std::vector<std::array<double, 3>> forX;
    std::vector<std::array<double, 3>> forY;
    for (const auto& p : map.points) {
        double gx = 0;
        double gy = 0;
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
        forX.push_back({ p.x + 0.5, p.y + 0.5, gx });
        forY.push_back({ p.x + 0.5, p.y + 0.5, gy });
    }
    std::array<double, 3> cx{};
    std::array<double, 3> cy{};
    if (forX.size() < 2 || !fitPlane(forX, true, cx) || !fitPlane(forY, false, cy)) {
        return result.fail(file,
            QStringLiteral("has %1 usable calibration points; at least 2 apart in "
                           "both directions are needed")
                .arg(forX.size()));
    }
    // Calibrated by the .map alone: no side file of the image is read.
    if (const auto refused = MapFileGuard::admits(image); !refused) {
        return result.fail(image, QString::fromStdString(refused.problem().reason()));
    }
    const gpsutils::Result<void*> opened = MapFileGuard::openRaster(image, MapFileGuard::OZIDRIVERS, false);
    if (!opened) {
        return result.fail(
            image, QStringLiteral("cannot be read (%1)").arg(QString::fromStdString(opened.problem().reason())));
    }
    Dataset img(*opened);
    GDALDriverH vrtDriver = GDALGetDriverByName("VRT");
    Dataset vrt(GDALCreateCopy(vrtDriver, "", static_cast<GDALDatasetH>(img.get()), FALSE, nullptr, nullptr, nullptr));
    if (!vrt) {
        return result.fail(image, QStringLiteral("cannot be read (%1)").arg(GdalSession::reason("no copy")));
    }
    std::array<double, 6> gt{ cx[0], cx[1], cx[2], cy[0], cy[1], cy[2] };
    GDALSetGeoTransform(static_cast<GDALDatasetH>(vrt.get()), gt.data());
    GDALSetSpatialRef(static_cast<GDALDatasetH>(vrt.get()), static_cast<OGRSpatialReferenceH>(mapSrs.get()));
    const QString suffix = QFileInfo(image).suffix().toLower();
    const bool copyAsIs =
        suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png");
    GeoRasterWriter writer(outDir, progress, result);
    return writer.write(vrt.get(), mapSrs.get(), image, QFileInfo(image).completeBaseName(), copyAsIs);
}

} // namespace roamtrace::maputils
