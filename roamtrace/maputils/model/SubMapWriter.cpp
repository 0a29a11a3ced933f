#include "roamtrace/maputils/model/SubMapWriter.h"
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/GridCalibration.h"
#include "roamtrace/maputils/model/PngFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>

#include <cstddef>
#include <memory>
#include <unistd.h>

namespace roamtrace::maputils {

namespace {

// An existing file that cannot be written (or is no file) is left alone by every save.
bool existsReadOnly(const QString& file)
{
    const QFileInfo info(file);
    const QByteArray name = file.toLocal8Bit();
    return info.exists() && (!info.isFile() || ::access(name.constData(), W_OK) != 0);
}

gpsutils::Problem problem(const QString& text)
{
    return gpsutils::Problem(text.toStdString());
}

} // namespace

gpsutils::Result<void> SubMapWriter::write(
    CalibratedMap& map, const QRect& rArea, const QString& imageFileName, CalibratedMap* tmp)
{
    if (rArea.isEmpty()) {
        return problem(QStringLiteral("empty area for %1").arg(imageFileName));
    }
    std::unique_ptr<CalibratedMap> own;
    if (!tmp) {
        own = std::make_unique<CalibratedMap>(imageFileName);
        tmp = own.get();
    }
    if (existsReadOnly(imageFileName)) {
        return problem(QStringLiteral("cannot write %1: permission denied").arg(imageFileName));
    }

    // The tile buffer is reused while the tile size and format stay; a large scan that is not
    // in memory is read one tile at a time where its format allows.
    QImage tile = tmp->takeImage();
    if (gpsutils::Result<void> copied = map.copyPixels(rArea, tile); !copied) {
        return copied;
    }

    const bool existed = QFileInfo::exists(imageFileName);
    if (gpsutils::Result<void> written = PngFileWriter::write(tile, imageFileName); !written) {
        return written;
    }

    // The top-left and bottom-right pixels; a rotated map adds the other two corners, so that
    // the tile is fitted with the same rotation and keeps its accuracy.
    const CalibratedMap::Fit fit = map.fit();
    const int right = rArea.width() - 1;
    const int bottom = rArea.height() - 1;
    const QPoint corners[] = { { 0, 0 }, { right, bottom }, { right, 0 }, { 0, bottom } };
    const std::size_t count = fit == CalibratedMap::Fit::AFFINE || fit == CalibratedMap::Fit::GRID ? 4 : 2;
    tmp->vRefPoints.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        MapReferencePoint& p = tmp->vRefPoints[k];
        map.getPointFromMap(rArea.x() + corners[k].x(), rArea.y() + corners[k].y(), p);
        p.iX = corners[k].x();
        p.iY = corners[k].y();
        p.gridCode = fit == CalibratedMap::Fit::GRID ? map.grid()->code() : 0; // a tile stays in its map's grid
    }
    tmp->initCalibratedMap(imageFileName, tile);
    // A tile goes with its reference file or not at all.
    gpsutils::Result<void> saved = tmp->saveReferenceFile(tmp->getReferenceFileName());
    if (!saved && !existed)
        QFile::remove(imageFileName);
    return saved;
}

} // namespace roamtrace::maputils
