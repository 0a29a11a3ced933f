#include "roamtrace/maputils/import/MapImporter.h"

#include "roamtrace/maputils/import/GeoRasterImporter.h"
#include "roamtrace/maputils/import/MbtilesImporter.h"
#include "roamtrace/maputils/import/OziMapImporter.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QFile>
#include <QFileInfo>

#include <array>

namespace roamtrace::maputils {

namespace {

// The formats in the order they are asked; the last accepts every file.
const MapImportFormat& formatOf(const QString& file)
{
    static const OziMapImporter ozi{};
    static const MbtilesImporter mbtiles{};
    static const GeoRasterImporter raster{};
    static const std::array<const MapImportFormat*, 3> formats{ &ozi, &mbtiles, &raster };
    QFile f(file);
    const QByteArray head = MapFileGuard::admits(file) && f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
    for (const MapImportFormat* format : formats) {
        if (format->accepts(file, head)) {
            return *format;
        }
    }
    return raster;
}

} // namespace

QString MapImporter::kindOf(const QString& file)
{
    return formatOf(file).kind();
}

MapImporter::Status MapImporter::importFile(const QString& file)
{
    myResult = MapImportResult();
    // Before anything reads it: a FIFO or a device would block the first read.
    if (const auto refused = MapFileGuard::admits(file); !refused) {
        return myResult.fail(file, QString::fromStdString(refused.problem().reason()));
    }
    if (!QFileInfo(myOutDir).isDir()) {
        return myResult.fail(myOutDir, QStringLiteral("not a folder"));
    }
    return formatOf(file).importFile(file, myOutDir, myProgress, myResult);
}

} // namespace roamtrace::maputils
