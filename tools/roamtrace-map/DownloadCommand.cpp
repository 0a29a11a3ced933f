#include "tools/roamtrace-map/DownloadCommand.h"

#include "roamtrace/maputils/model/TileSourceList.h"
#include "roamtrace/maputils/online/TileDownload.h"
#include "runtime/Job.h"

#include <QCoreApplication>
#include <QStringList>

#include <iostream>

namespace roamtrace::tools {

namespace {

using maputils::TileDownload;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_REFUSED = 4;

int usage(const QString& why)
{
    std::cerr << "roamtrace-map: download: " << why.toStdString() << "\n";
    return EXIT_USAGE;
}

} // namespace

int DownloadCommand::run() const
{
    maputils::TileSourceList list;
    if (!sources.empty() && !list.readFile(QString::fromStdString(sources))) {
        std::cerr << "roamtrace-map: " << list.problems().join(QLatin1Char('\n')).toStdString() << "\n";
        return EXIT_FAILED;
    }
    for (const QString& p : list.problems()) {
        std::cerr << "roamtrace-map: " << p.toStdString() << "\n";
    }
    const gpsutils::Result<maputils::TileSource> resolved = list.resolve(QString::fromStdString(source));
    if (!resolved) {
        return usage(QString::fromStdString(resolved.problem().text()));
    }
    const maputils::TileSource& tiles = *resolved;
    if (area.empty() == corridor.empty()) {
        return usage(QStringLiteral("give either --area S,W,N,E or --corridor FILE.gpx,METRES"));
    }
    if (out.empty()) {
        return usage(QStringLiteral("-o FILE.mbtiles is needed"));
    }
    TileDownload download(tiles, QString::fromStdString(out));
    const QString z = QString::fromStdString(zoom);
    const QStringList zf = z.split(QLatin1Char('-'));
    bool ok1 = false;
    bool ok2 = false;
    const int z1 = zf.value(0).toInt(&ok1);
    const int z2 = zf.size() == 2 ? zf[1].toInt(&ok2) : z1;
    if (!ok1 || (zf.size() == 2 && !ok2) || zf.size() > 2) {
        return usage(QStringLiteral("--zoom takes Z1-Z2 or Z, not \"%1\"").arg(z));
    }
    download.setZooms(z1, z2);
    if (!area.empty()) {
        const auto rectangle = maputils::DownloadArea::parseRectangle(QString::fromStdString(area));
        if (!rectangle) {
            return usage(QStringLiteral("--area: %1").arg(QString::fromStdString(rectangle.problem().text())));
        }
        download.setArea(*rectangle);
    } else {
        const QString c = QString::fromStdString(corridor);
        const qsizetype comma = c.lastIndexOf(QLatin1Char(','));
        bool ok = false;
        const double metres = comma > 0 ? c.mid(comma + 1).toDouble(&ok) : 0.0;
        if (!ok) {
            return usage(QStringLiteral("--corridor takes FILE.gpx,METRES, not \"%1\"").arg(c));
        }
        const auto along = maputils::DownloadArea::corridorAlongGpx(c.left(comma), metres);
        if (!along) {
            std::cerr << "roamtrace-map: " << along.problem().text() << "\n";
            return EXIT_FAILED;
        }
        download.setArea(*along);
    }
    const gpsutils::Result<TileDownload::Plan> planned = download.plan();
    if (!planned) {
        return usage(QString::fromStdString(planned.problem().text()));
    }
    const TileDownload::Plan& plan = *planned;
    std::cout << tiles.name.toStdString() << ": " << plan.tiles.size()
              << " tiles in all; to fetch: " << TileDownload::describe(plan.missing, plan.estimatedBytes).toStdString()
              << "\n"
              << std::flush;
    if (!plan.refusal.isEmpty()) {
        std::cerr << "roamtrace-map: download refused before any request: " << plan.refusal.toStdString() << "\n";
        return EXIT_REFUSED;
    }
    if (planOnly) {
        return EXIT_DONE;
    }
    ivu::Job job;
    QObject::connect(&job, &ivu::Job::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    if (!job.start([&download](ivu::Job::Control& control) { download.run(control); })) {
        std::cerr << "roamtrace-map: the download cannot be started\n";
        return EXIT_FAILED;
    }
    QCoreApplication::exec();
    job.wait();
    const TileDownload::Outcome& o = download.outcome();
    if (!o.error.isEmpty()) {
        std::cerr << "roamtrace-map: " << o.error.toStdString() << "\n";
        return o.error.startsWith(QLatin1String("download refused")) ? EXIT_REFUSED : EXIT_FAILED;
    }
    std::cout << out << ": " << o.fetched << " tiles fetched, " << o.alreadyThere << " already there, " << o.failed
              << " failed\n";
    for (const QString& f : o.failures) {
        std::cerr << "roamtrace-map: " << f.toStdString() << "\n";
    }
    return o.failed > 0 ? EXIT_FAILED : EXIT_DONE;
}

} // namespace roamtrace::tools
