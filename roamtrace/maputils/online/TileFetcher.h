#pragma once

#include "roamtrace/maputils/model/TileCache.h"
#include "roamtrace/maputils/model/TileId.h"
#include "roamtrace/maputils/model/TileSource.h"

#include <QByteArray>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <set>

class QNetworkReply;

namespace roamtrace::maputils {

// Fetches tiles of one source into its cache, politely by construction:
// - every request carries userAgent(), RoamTrace's name, version and contact;
// - never more requests at once than the source's connection limit, counted per host over
//   every fetcher of the process (HostSlots), and no address asked for twice at once;
// - a tile fresh in the cache is never asked for; a stale one with an ETag is asked with
//   If-None-Match, and a 304 keeps it for another lifetime;
// - a tile's lifetime is the server's Cache-Control max-age (or Expires), at least the
//   source's minimum;
// - 429 and 503 stop every request until the server's Retry-After has passed; any other
//   failure stops them for a time that doubles with each failure in a row, from firstBackoff
//   up to maxBackoff, and the tile is tried again up to maxAttempts times. 404 and 410 are an
//   answer: the tile fails at once.
//
// Lives on one thread with an event loop (the view's, or a download's own), as its cache.
class TileFetcher : public QObject {
    Q_OBJECT
public:
    // How soon a fetcher whose host is busy with other fetchers looks again.
    static constexpr int SLOTPOLLMS = 50;

    TileFetcher(TileSource source, TileCache& cache, QObject* parent = nullptr);
    ~TileFetcher() override;

    static QByteArray userAgent();

    void setBackoff(int firstMs, int maxMs);
    void setMaxAttempts(int attempts) { myMaxAttempts = attempts; }
    // The longest Retry-After obeyed by waiting; a longer one fails the waiting tiles.
    void setMaxRetryAfter(int seconds) { myMaxRetryAfter = seconds; }

    // Queues the tile; false (and nothing asked) when it is fresh in the cache, already
    // queued, or outside the source's zoom range.
    bool request(const TileId& tile);
    // Drops the tiles not yet asked for (the view moved on); those on the way still arrive.
    void dropQueued();
    // Drops everything, aborting the requests on the way.
    void abort();
    // Closes the connections kept open for the next request (another fetcher takes over).
    void closeIdleConnections() { myNet.clearConnectionCache(); }
    std::size_t pending() const { return myQueue.size() + static_cast<std::size_t>(myInFlight); }
    const TileSource& source() const { return mySource; }

signals:
    // Stored in the cache (200) or confirmed by the server (304).
    void tileArrived(roamtrace::maputils::TileId tile);
    void tileFailed(roamtrace::maputils::TileId tile, const QString& reason);
    // Nothing queued or on the way any more.
    void idle();

private:
    struct Waiting {
        TileId tile;
        int attempts = 0;
    };
    void pump();
    void finished(QNetworkReply* reply, Waiting w);
    void pauseFor(std::int64_t ms);
    void retryOrFail(const Waiting& w, const QString& reason);
    std::int64_t freshUntil(QNetworkReply* reply) const;
    void checkIdle();

    TileSource mySource;
    TileCache& myCache;
    QNetworkAccessManager myNet;
    std::deque<Waiting> myQueue;
    std::set<TileId> myKnown; // queued or on the way
    int myInFlight = 0;
    QTimer myPause;
    int myFailuresInRow = 0;
    int myFirstBackoff = 1000; // ms
    int myMaxBackoff = 300000; // ms
    int myMaxAttempts = 4;
    int myMaxRetryAfter = 3600; // s
    bool myAborting = false;
};

} // namespace roamtrace::maputils

Q_DECLARE_METATYPE(roamtrace::maputils::TileId)
