#pragma once

#include "roamtrace/maputils/model/TileId.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace roamtrace::maputils {

// An online source of raster tiles and the rules its operator publishes for using it.
//
// The URL template names the tile with {z}, {x} and {y} (XYZ numbering), or {q} for its
// quadkey; {s} takes one of the sub-domains, the same one for the same tile so that caches
// along the way are shared.
class TileSource {
public:
    // The most connections any source may ask for.
    static constexpr int MAXCONNECTIONS = 4;
    static constexpr std::int64_t SEVENDAYS = 7 * 24 * 3600; // seconds

    QString name;
    QString urlTemplate;
    QString subdomains = QStringLiteral("abc"); // one letter each, for {s}
    int minZoom = 0;
    int maxZoom = 19;
    QString attribution; // drawn in the corner of every view of its tiles
    int connections = 2; // at once, never more
    bool bulkDownload = true; // whether areas may be downloaded for offline use at all
    // The most tiles one offline download may hold at limitZoom or more; 0 for no limit.
    std::int64_t tileLimit = 0;
    int limitZoom = 0;
    // A tile is kept at least this long whatever the server's Cache-Control says.
    std::int64_t minCacheSeconds = SEVENDAYS;
    // Where the rules come from, said with a refusal.
    QString rulesNote;

    // The tile's address.
    QString url(const TileId& tile) const;
    // What is wrong with the source (no usable template, a zoom range out of order...); empty
    // when it can be used.
    QString problem() const;
    // Why an offline download of these tiles is refused, before any request; empty when it
    // may go ahead.
    QString downloadRefusal(const std::vector<TileId>& tiles) const;

    // The built-in sources.
    static TileSource openStreetMap();
    static TileSource openTopoMap();
    // A source made from a template alone: the polite defaults (2 connections, 7 days' cache
    // at least, bulk download allowed), except that a template on a host whose rules are
    // known gets those rules.
    static TileSource fromTemplate(const QString& urlTemplate);
    // Puts the rules of a host whose operator published them onto a source that uses it
    // under another name; false when the host is none of those.
    bool takeKnownRules();
};

} // namespace roamtrace::maputils
