#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QDir>
#include <QFileInfo>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>

#include <mutex>
#include <sys/stat.h>

namespace roamtrace::maputils {

gpsutils::Result<void> MapFileGuard::admits(const QString& file)
{
    const auto refuse = [&file](const char* why) { return gpsutils::Problem(file.toStdString(), why); };
    struct stat st { };
    const QByteArray path = QFile::encodeName(file);
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0) {
        return refuse("no such file");
    }
    if (S_ISDIR(st.st_mode)) {
        return refuse("not a file");
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse("not a regular file");
    }
    return {};
}

void MapFileGuard::configureGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // No .aux.xml beside what is read or written, and no listing of the folder to look
        // for side files: the ones GDAL may read are passed to each open.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        CPLSetConfigOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR");
        // Paths are checked to be local files before they reach GDAL; should a name still reach
        // its network file systems, they accept no file and give up at once.
        CPLSetConfigOption("CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".roamtrace-no-network");
        CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
        CPLSetConfigOption("GDAL_HTTP_CONNECTTIMEOUT", "1");
        CPLSetConfigOption("GDAL_HTTP_MAX_RETRY", "0");
        // PROJ's grids stay local too.
        CPLSetConfigOption("PROJ_NETWORK", "OFF");
    });
}

QStringList MapFileGuard::worldFilesOf(const QString& file)
{
    const QFileInfo info(file);
    const QString base = info.completeBaseName();
    QStringList names;
    const QFileInfoList beside =
        info.dir().entryInfoList({ base + QStringLiteral(".*") }, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo& f : beside) {
        const QString suffix = f.suffix().toLower();
        const bool world = suffix == QLatin1String("wld") ||
            (suffix.size() >= 3 && suffix.size() <= 5 && suffix.endsWith(QLatin1Char('w')));
        if (world && f.completeBaseName() == base && admits(f.filePath())) {
            names << f.fileName();
        }
    }
    return names;
}

gpsutils::Result<void*> MapFileGuard::openRaster(
    const QString& file, std::span<const char* const> drivers, bool worldFiles)
{
    configureGdal();
    if (gpsutils::Result<void> admitted = admits(file); !admitted) {
        return admitted.problem();
    }
    // An absolute local path: GDAL takes no "/vsi..." or "DRIVER:" prefix from it.
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (absolute.startsWith(QLatin1String("/vsi"))) {
        return gpsutils::Problem(file.toStdString(), "not a regular file");
    }
    CPLStringList siblings;
    if (worldFiles) {
        for (const QString& name : worldFilesOf(absolute)) {
            siblings.AddString(QFile::encodeName(name).constData());
        }
    }
    // An empty list (not null) tells GDAL there is no side file at all.
    static const char* const none[] = { nullptr };
    const char* const* sideFiles = siblings.Count() > 0 ? siblings.List() : none;
    CPLErrorReset();
    const QByteArray path = QFile::encodeName(absolute);
    GDALDatasetH ds =
        GDALOpenEx(path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers.data(), nullptr, sideFiles);
    if (!ds) {
        const char* msg = CPLGetLastErrorMsg();
        return gpsutils::Problem(file.toStdString(),
            msg && *msg ? std::string(msg)
                        : std::string("not an image of an accepted kind (GeoTIFF, PNG, JPEG, GIF, BMP)"));
    }
    return static_cast<void*>(ds);
}

} // namespace roamtrace::maputils
