#include "roamtrace/maputils/online/TileDownload.h"

#include "roamtrace/maputils/model/TileCache.h"
#include "roamtrace/maputils/online/TileFetcher.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace roamtrace::maputils {

TileDownload::TileDownload(TileSource source, QString outFile)
    : mySource(std::move(source)), myOutFile(std::move(outFile))
{ }

void TileDownload::setArea(double south, double west, double north, double east)
{
    myIsCorridor = false;
    mySouth = south;
    myWest = west;
    myNorth = north;
    myEast = east;
}

void TileDownload::setCorridor(std::vector<TileMath::Position> path, double metres)
{
    myIsCorridor = true;
    myPath = std::move(path);
    myMetres = metres;
}

void TileDownload::setArea(const DownloadArea& area)
{
    if (area.isCorridor) {
        setCorridor(area.path, area.metres);
    } else {
        setArea(area.south, area.west, area.north, area.east);
    }
}

void TileDownload::setZooms(int first, int last)
{
    myFirstZoom = first;
    myLastZoom = last;
}

void TileDownload::setBackoff(int firstMs, int maxMs)
{
    myFirstBackoff = firstMs;
    myMaxBackoff = maxMs;
}

QString TileDownload::describe(std::int64_t tiles, std::int64_t bytes)
{
    const double mb = static_cast<double>(bytes) / 1.0e6;
    return QStringLiteral("%1 tiles, about %2 MB").arg(tiles).arg(mb, 0, 'f', mb < 10 ? 1 : 0);
}

gpsutils::Result<TileDownload::Plan> TileDownload::plan() const
{
    const auto fail = [](const QString& why) { return gpsutils::Problem(why.toStdString()); };
    Plan plan;
    if (const QString why = mySource.problem(); !why.isEmpty()) {
        return fail(why);
    }
    if (myFirstZoom < 0 || myLastZoom > TileMath::MAXZOOM || myFirstZoom > myLastZoom) {
        return fail(QStringLiteral("the zoom range %1-%2 is not within 0-%3")
                        .arg(myFirstZoom)
                        .arg(myLastZoom)
                        .arg(TileMath::MAXZOOM));
    }
    if (myIsCorridor) {
        if (myPath.empty()) {
            return fail(QStringLiteral("the corridor's path has no point"));
        }
        if (!(myMetres > 0 && myMetres <= 100000)) {
            return fail(QStringLiteral("the corridor's width must be 1 to 100000 metres"));
        }
    } else if (!(mySouth >= -90 && mySouth < myNorth && myNorth <= 90 && myWest >= -180 && myWest <= 180 &&
                   myEast >= -180 && myEast <= 180 && myWest != myEast)) {
        return fail(QStringLiteral("the area %1,%2,%3,%4 is no south,west,north,east rectangle in degrees")
                        .arg(mySouth)
                        .arg(myWest)
                        .arg(myNorth)
                        .arg(myEast));
    }
    // Counted before listed: a careless area at zoom 18 would not fit in memory.
    constexpr std::int64_t MAXTILES = 5000000;
    std::int64_t count = 0;
    for (int z = myFirstZoom; z <= myLastZoom && !myIsCorridor; ++z) {
        count += TileMath::areaCount(mySouth, myWest, myNorth, myEast, z);
    }
    if (count > MAXTILES) {
        plan.refusal =
            QStringLiteral("the area holds %1 tiles, more than the %2 any download may take").arg(count).arg(MAXTILES);
        return plan;
    }
    for (int z = myFirstZoom; z <= myLastZoom; ++z) {
        if (myIsCorridor) {
            TileMath::corridorTiles(myPath, myMetres, z, plan.tiles);
        } else {
            TileMath::areaTiles(mySouth, myWest, myNorth, myEast, z, plan.tiles);
        }
        if (static_cast<std::int64_t>(plan.tiles.size()) > MAXTILES) {
            plan.refusal =
                QStringLiteral("the corridor holds more than the %1 tiles any download may take").arg(MAXTILES);
            return plan;
        }
    }
    plan.refusal = mySource.downloadRefusal(plan.tiles);
    TileCache file;
    std::int64_t typical = TYPICALTILEBYTES;
    if (QFileInfo::exists(myOutFile)) {
        if (gpsutils::Result<void> opened = file.openReadOnly(myOutFile); !opened) {
            return opened.problem();
        }
        const gpsutils::Result<TileCache::Totals> totals = file.totals();
        if (!totals) {
            return totals.problem();
        }
        if (totals->tiles > 0) {
            typical = std::max<std::int64_t>(totals->bytes / totals->tiles, 1);
        }
    }
    for (const TileId& t : plan.tiles) {
        if (!file.isOpen() || !file.contains(t)) {
            ++plan.missing;
        }
    }
    plan.estimatedBytes = plan.missing * typical;
    return plan;
}

void TileDownload::run(ivu::Job::Control& control)
{
    myOutcome = Outcome();
    const gpsutils::Result<Plan> planned = plan();
    if (!planned) {
        myOutcome.error = QString::fromStdString(planned.problem().text());
        return;
    }
    const Plan& p = *planned;
    if (!p.refusal.isEmpty()) {
        myOutcome.error = QStringLiteral("download refused: %1").arg(p.refusal);
        return;
    }
    TileCache file;
    if (const gpsutils::Result<void> opened = file.open(myOutFile, mySource.name, mySource.attribution); !opened) {
        myOutcome.error = QString::fromStdString(opened.problem().text());
        return;
    }
    // A download for offline use is the user's: its tiles stay when the view's cache is trimmed.
    file.setKeepStored(true);
    // The worker's own event loop carries the fetcher's replies and timers.
    QEventLoop loop;
    TileFetcher fetcher(mySource, file);
    fetcher.setBackoff(myFirstBackoff, myMaxBackoff);
    const auto total = static_cast<std::int64_t>(p.tiles.size());
    std::int64_t done = 0;
    auto step = [&] {
        ++done;
        control.setProgress(done, total);
    };
    QObject::connect(&fetcher, &TileFetcher::tileArrived, &loop, [&](TileId) {
        ++myOutcome.fetched;
        step();
    });
    QObject::connect(&fetcher, &TileFetcher::tileFailed, &loop, [&](TileId t, const QString& why) {
        ++myOutcome.failed;
        if (myOutcome.failures.size() < 10) {
            myOutcome.failures << QStringLiteral("tile %1/%2/%3: %4").arg(t.zoom).arg(t.x).arg(t.y).arg(why);
        }
        // A tile that cannot be written means the file cannot: nothing more is asked for.
        if (why.startsWith(myOutFile)) {
            myOutcome.error = why;
            fetcher.abort();
            loop.quit();
        }
        step();
    });
    QObject::connect(&fetcher, &TileFetcher::idle, &loop, &QEventLoop::quit);
    std::vector<TileId> there;
    for (const TileId& t : p.tiles) {
        if (file.contains(t)) {
            ++myOutcome.alreadyThere;
            there.push_back(t);
            step();
        } else if (!fetcher.request(t)) {
            // A tile already fresh but absent cannot be; one refused by the source's zoom
            // range was refused by plan().
            step();
        }
    }
    if (const gpsutils::Result<void> kept = file.keep(there); !kept) {
        myOutcome.error = QString::fromStdString(kept.problem().text());
        fetcher.abort();
        return;
    }
    if (fetcher.pending() == 0) {
        control.setProgress(total, total);
        return;
    }
    // A cancel lets the requests on the way arrive and be kept, so that the next run need not
    // ask for them again; a server that keeps them too long is hung up on.
    QTimer watch;
    QTimer hangUp;
    hangUp.setSingleShot(true);
    QObject::connect(&hangUp, &QTimer::timeout, &loop, [&] {
        fetcher.abort();
        loop.quit();
    });
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (control.isCanceled() && !myOutcome.canceled) {
            myOutcome.canceled = true;
            fetcher.dropQueued();
            hangUp.start(CANCELGRACEMS);
        }
    });
    watch.start(50);
    loop.exec();
}

} // namespace roamtrace::maputils
