#include "roamtrace/maputils/model/MapTileSplitter.h"

#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace roamtrace::maputils {

using gpsutils::MapReferenceFile;

QString MapTileSplitter::defaultBase(const CalibratedMap& map)
{
    const QString& image = map.stMapFileName;
    const qsizetype dot = image.lastIndexOf('.');
    const qsizetype slash = image.lastIndexOf('/');
    return dot > slash ? image.left(dot) : image;
}

bool MapTileSplitter::split(CalibratedMap& map, int n, const QString& base, std::string* error,
    const Progress& progress, const Canceled& canceled)
{
    const int w = map.imgW;
    const int h = map.imgH;
    if (n < 1 || w <= 0 || h <= 0) {
        if (error) {
            *error = "cannot split " + map.stMapFileName.toStdString() + " into " + std::to_string(n) + " x " +
                std::to_string(n) + " tiles";
        }
        return false;
    }
    const QString prefix = base.isEmpty() ? defaultBase(map) : base;
    const int dX = w / n + (w / n * n < w ? 1 : 0);
    const int dY = h / n + (h / n * n < h ? 1 : 0);
    const int columns = (w + dX - 1) / dX;
    const int rows = (h + dY - 1) / dY;
    // One temporary map for every tile: its pixel buffer is reused while the size stays.
    CalibratedMap tile(prefix + "_0_0.png");
    std::vector<QString> written;
    const auto undo = [&written, error](const std::string& why) {
        for (const QString& t : written) {
            QFile::remove(t);
            QFile::remove(QString::fromStdString(MapReferenceFile::referenceFileName(t.toStdString())));
        }
        if (error)
            *error = why + (written.empty() ? "" : "; the tiles written before were removed");
        return false;
    };
    for (int c = 0, x = 0; x < w; ++c, x += dX) {
        for (int r = 0, y = 0; y < h; ++r, y += dY) {
            if (canceled && canceled())
                return undo("splitting " + map.stMapFileName.toStdString() + " canceled");
            const QString name = QStringLiteral("%1_%2_%3.png").arg(prefix).arg(c).arg(r);
            const QRect area(x, y, std::min(dX, w - x), std::min(dY, h - y));
            if (const gpsutils::Result<void> saved = map.saveSubMap(area, name, &tile); !saved)
                return undo(saved.problem().text());
            written.push_back(name);
            if (progress)
                progress(name, static_cast<int>(written.size()), columns * rows);
        }
    }
    return true;
}

} // namespace roamtrace::maputils
