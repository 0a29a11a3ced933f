#include "roamtrace/maputils/model/TileSource.h"

#include "roamtrace/maputils/model/TileMath.h"

#include <QUrl>

namespace roamtrace::maputils {

QString TileSource::url(const TileId& tile) const
{
    QString u = urlTemplate;
    if (u.contains(QLatin1String("{s}"))) {
        const QString subs = subdomains.isEmpty() ? QStringLiteral("a") : subdomains;
        const auto pick = static_cast<qsizetype>((tile.x + tile.y) % subs.size());
        u.replace(QLatin1String("{s}"), subs.mid(pick, 1));
    }
    u.replace(QLatin1String("{z}"), QString::number(tile.zoom));
    u.replace(QLatin1String("{x}"), QString::number(tile.x));
    u.replace(QLatin1String("{y}"), QString::number(tile.y));
    u.replace(QLatin1String("{q}"), TileMath::quadkey(tile));
    return u;
}

QString TileSource::problem() const
{
    if (name.trimmed().isEmpty()) {
        return QStringLiteral("the source has no name");
    }
    const bool xyz = urlTemplate.contains(QLatin1String("{z}")) && urlTemplate.contains(QLatin1String("{x}")) &&
        urlTemplate.contains(QLatin1String("{y}"));
    if (!xyz && !urlTemplate.contains(QLatin1String("{q}"))) {
        return QStringLiteral("the URL template \"%1\" names no tile: it needs {z}, {x} and {y}, or {q}")
            .arg(urlTemplate);
    }
    const QUrl probe(url({ 1, 0, 0 }), QUrl::StrictMode);
    if (!probe.isValid() || (probe.scheme() != QLatin1String("http") && probe.scheme() != QLatin1String("https")) ||
        probe.host().isEmpty()) {
        return QStringLiteral("the URL template \"%1\" is no http or https address").arg(urlTemplate);
    }
    if (minZoom < 0 || maxZoom > TileMath::MAXZOOM || minZoom > maxZoom) {
        return QStringLiteral("the zoom range %1-%2 is not within 0-%3")
            .arg(minZoom)
            .arg(maxZoom)
            .arg(TileMath::MAXZOOM);
    }
    if (connections < 1 || connections > MAXCONNECTIONS) {
        return QStringLiteral("%1 connections asked for: 1 to %2 are allowed").arg(connections).arg(MAXCONNECTIONS);
    }
    return QString();
}

QString TileSource::downloadRefusal(const std::vector<TileId>& tiles) const
{
    std::int64_t limited = 0;
    for (const TileId& t : tiles) {
        if (t.zoom < minZoom || t.zoom > maxZoom) {
            return QStringLiteral("%1 has tiles at zoom %2-%3 only, not at %4")
                .arg(name)
                .arg(minZoom)
                .arg(maxZoom)
                .arg(t.zoom);
        }
        if (t.zoom >= limitZoom) {
            ++limited;
        }
    }
    const QString why = rulesNote.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(rulesNote);
    if (!bulkDownload && tileLimit == 0) {
        return QStringLiteral("%1 allows no download for offline use%2").arg(name, why);
    }
    if (tileLimit > 0 && limited > tileLimit) {
        const QString atZoom = limitZoom > 0 ? QStringLiteral(" at zoom %1 or more").arg(limitZoom) : QString();
        const QString kind =
            bulkDownload ? QStringLiteral("allows") : QStringLiteral("allows no bulk download: at most");
        return QStringLiteral("%1 %2 %3 tiles%4 for offline use, and this download needs %5%6")
            .arg(name, kind)
            .arg(tileLimit)
            .arg(atZoom)
            .arg(limited)
            .arg(why);
    }
    return QString();
}

TileSource TileSource::openStreetMap()
{
    TileSource s;
    s.name = QStringLiteral("OpenStreetMap");
    s.urlTemplate = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    s.minZoom = 0;
    s.maxZoom = 19;
    s.attribution = QStringLiteral("\u00a9 OpenStreetMap contributors");
    static_cast<void>(s.takeKnownRules()); // its own host: always known
    return s;
}

TileSource TileSource::openTopoMap()
{
    // The operator counts fewer than 400,000 tiles a month as low volume and asks for no key;
    // one download stays far below that.
    TileSource s;
    s.name = QStringLiteral("OpenTopoMap");
    s.urlTemplate = QStringLiteral("https://tile.openmaps.fr/opentopomap/{z}/{x}/{y}.png");
    s.minZoom = 0;
    s.maxZoom = 17;
    s.attribution = QStringLiteral("\u00a9 OpenTopoMap-R, \u00a9 OpenStreetMap contributors");
    s.connections = 2;
    s.bulkDownload = true;
    s.tileLimit = 20000;
    s.limitZoom = 0;
    s.rulesNote = QStringLiteral("its operator's tile usage policy allows free low-volume use");
    return s;
}

TileSource TileSource::fromTemplate(const QString& urlTemplate)
{
    TileSource s;
    s.name = urlTemplate;
    s.urlTemplate = urlTemplate;
    static_cast<void>(s.takeKnownRules()); // a host with no published rules keeps the defaults
    if (s.attribution.isEmpty()) {
        // Its owner is unknown; the host at least says where the tiles come from.
        s.attribution = QUrl(s.url({ 1, 0, 0 })).host();
    }
    return s;
}

bool TileSource::takeKnownRules()
{
    const QString host = QUrl(url({ 1, 0, 0 })).host().toLower();
    if (host == QLatin1String("tile.openstreetmap.org") || host.endsWith(QLatin1String(".tile.openstreetmap.org"))) {
        connections = 2;
        bulkDownload = false;
        tileLimit = 250;
        limitZoom = 13;
        minCacheSeconds = SEVENDAYS;
        if (attribution.isEmpty()) {
            attribution = QStringLiteral("\u00a9 OpenStreetMap contributors");
        }
        rulesNote = QStringLiteral("the OpenStreetMap tile usage policy forbids bulk downloading; its servers "
                                   "are run by volunteers");
        return true;
    }
    return false;
}

} // namespace roamtrace::maputils
