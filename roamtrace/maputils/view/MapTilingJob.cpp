#include "roamtrace/maputils/view/MapTilingJob.h"

#include "roamtrace/maputils/CalibratedMap.h"
#include "roamtrace/maputils/MapTileSplitter.h"

#include <QMetaObject>

namespace roamtrace::maputils {

MapTilingJob::MapTilingJob(QObject* parent) : QObject(parent) {}

MapTilingJob::~MapTilingJob()
{
    if (myThread.joinable())
        myThread.join();
}

bool MapTilingJob::start(CalibratedMap& map, int n)
{
    if (myThread.joinable())
        return false;
    myFailedTile.clear();
    myReason.clear();
    myThread = std::thread([this, &map, n] {
        const QString base = MapTileSplitter::defaultBase(map);
        const int h = map.imgH;
        const int dY = n > 0 ? h / n + (h / n * n < h ? 1 : 0) : 1;
        const int rows = dY > 0 ? (h + dY - 1) / dY : 1;
        int written = 0;
        std::string error;
        const bool ok = MapTileSplitter::split(map, n, base, &error, [this, &written](const QString&, int done, int total) {
            written = done;
            QMetaObject::invokeMethod(this, [this, done, total] { emit progress(done, total); },
                                      Qt::QueuedConnection);
        });
        // Tiles go column by column: the next one after those written is the one that failed.
        const QString failed = ok ? QString()
                                  : QStringLiteral("%1_%2_%3.png").arg(base).arg(written / rows).arg(written % rows);
        const QString reason = QString::fromStdString(error);
        QMetaObject::invokeMethod(this, [this, ok, failed, reason] { done(ok, failed, reason); },
                                  Qt::QueuedConnection);
    });
    return true;
}

void MapTilingJob::done(bool ok, const QString& failedTile, const QString& reason)
{
    myThread.join(); // it has posted its last word
    myFailedTile = failedTile;
    myReason = reason;
    emit finished(ok);
}

} // namespace roamtrace::maputils
