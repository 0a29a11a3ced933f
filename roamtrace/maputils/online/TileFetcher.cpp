#include "roamtrace/maputils/online/TileFetcher.h"

#include "roamtrace/gpsutils/io/ProjectInfo.h"
#include "roamtrace/maputils/online/HostSlots.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace roamtrace::maputils {

namespace {

std::int64_t now()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

TileFetcher::TileFetcher(TileSource source, TileCache& cache, QObject* parent)
    : QObject(parent), mySource(std::move(source)), myCache(cache)
{
    qRegisterMetaType<TileId>();
    myPause.setSingleShot(true);
    // A coarse timer may fire 5 % early: too soon for a Retry-After.
    myPause.setTimerType(Qt::PreciseTimer);
    connect(&myPause, &QTimer::timeout, this, &TileFetcher::pump);
    // Tiles are cached by the cache above, nowhere else; no cookies either.
    myNet.setCookieJar(nullptr);
    myNet.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

TileFetcher::~TileFetcher()
{
    abort();
}

QByteArray TileFetcher::userAgent()
{
    using gpsutils::ProjectInfo;
    return QByteArray(ProjectInfo::NAME) + '/' + ProjectInfo::VERSION + " (+" + ProjectInfo::ADDRESS + ')';
}

void TileFetcher::setBackoff(int firstMs, int maxMs)
{
    myFirstBackoff = std::max(firstMs, 1);
    myMaxBackoff = std::max(maxMs, myFirstBackoff);
}

bool TileFetcher::request(const TileId& tile)
{
    if (!tile.isValid() || tile.zoom < mySource.minZoom || tile.zoom > mySource.maxZoom || myKnown.count(tile) != 0 ||
        myCache.isFresh(tile, now())) {
        return false;
    }
    myKnown.insert(tile);
    myQueue.push_back({ tile, 0 });
    pump();
    return true;
}

void TileFetcher::dropQueued()
{
    for (const Waiting& w : myQueue) {
        myKnown.erase(w.tile);
    }
    myQueue.clear();
    checkIdle();
}

void TileFetcher::abort()
{
    myAborting = true;
    myQueue.clear();
    myPause.stop();
    const QList<QNetworkReply*> replies = myNet.findChildren<QNetworkReply*>();
    for (QNetworkReply* r : replies) {
        r->abort();
    }
    myKnown.clear();
    myAborting = false;
}

void TileFetcher::pump()
{
    bool blocked = false;
    while (!myPause.isActive() && !myQueue.empty() && myInFlight < mySource.connections) {
        Waiting w = myQueue.front();
        // Another fetcher may have brought it in meanwhile.
        if (myCache.isFresh(w.tile, now())) {
            myQueue.pop_front();
            myKnown.erase(w.tile);
            emit tileArrived(w.tile);
            continue;
        }
        const QUrl url(mySource.url(w.tile));
        const QString address = url.toString();
        // The host's connections are shared with every other fetcher of the process.
        if (!HostSlots::tryAcquire(url.host(), mySource.connections, address)) {
            blocked = true;
            break;
        }
        myQueue.pop_front();
        QNetworkRequest rq(url);
        rq.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        rq.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        rq.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        TileCache::Entry cached;
        // A cached tile that cannot be read is asked for whole.
        if (const gpsutils::Result<bool> found = myCache.lookup(w.tile, cached);
            found && *found && !cached.etag.isEmpty()) {
            rq.setRawHeader("If-None-Match", cached.etag);
        }
        ++w.attempts;
        ++myInFlight;
        QNetworkReply* reply = myNet.get(rq);
        connect(reply, &QNetworkReply::finished, this, [this, reply, w, host = url.host(), address] {
            HostSlots::release(host, address);
            finished(reply, w);
        });
    }
    // A slot held elsewhere frees without a word to this fetcher: look again shortly.
    if (blocked && !myPause.isActive()) {
        myPause.start(SLOTPOLLMS);
    }
    checkIdle();
}

void TileFetcher::finished(QNetworkReply* reply, Waiting w)
{
    reply->deleteLater();
    --myInFlight;
    if (myAborting || reply->error() == QNetworkReply::OperationCanceledError) {
        myKnown.erase(w.tile);
        checkIdle();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString where = reply->url().toString();
    if (status == 200) {
        const QByteArray data = reply->readAll();
        if (const gpsutils::Result<void> stored =
                myCache.store(w.tile, data, reply->rawHeader("ETag"), freshUntil(reply));
            !stored) {
            myKnown.erase(w.tile);
            emit tileFailed(w.tile, QString::fromStdString(stored.problem().text()));
        } else {
            myFailuresInRow = 0;
            myKnown.erase(w.tile);
            emit tileArrived(w.tile);
        }
    } else if (status == 304) {
        TileCache::Entry cached;
        const gpsutils::Result<bool> had = myCache.lookup(w.tile, cached);
        const QByteArray etag = reply->hasRawHeader("ETag") ? reply->rawHeader("ETag") : cached.etag;
        myKnown.erase(w.tile);
        const gpsutils::Result<void> refreshed =
            had && *had ? myCache.refresh(w.tile, etag, freshUntil(reply)) : gpsutils::Result<void>();
        if (!had) {
            emit tileFailed(w.tile, QString::fromStdString(had.problem().text()));
        } else if (!*had) {
            emit tileFailed(w.tile, QStringLiteral("%1: not modified, but not cached").arg(where));
        } else if (!refreshed) {
            emit tileFailed(w.tile, QString::fromStdString(refreshed.problem().text()));
        } else {
            myFailuresInRow = 0;
            emit tileArrived(w.tile);
        }
    } else if (status == 429 || status == 503) {
        const QByteArray after = reply->rawHeader("Retry-After").trimmed();
        bool numeric = false;
        std::int64_t seconds = after.toLongLong(&numeric);
        if (!numeric) {
            const QDateTime at = QDateTime::fromString(QString::fromLatin1(after), Qt::RFC2822Date);
            seconds = at.isValid() ? std::max<std::int64_t>(0, at.toSecsSinceEpoch() - now()) : -1;
        }
        if (seconds < 0) {
            // No usable Retry-After: as any other failure.
            retryOrFail(w, QStringLiteral("%1: HTTP %2").arg(where).arg(status));
        } else if (seconds > myMaxRetryAfter) {
            myKnown.erase(w.tile);
            emit tileFailed(w.tile,
                QStringLiteral("%1: HTTP %2, the server asks to wait %3 s").arg(where).arg(status).arg(seconds));
        } else {
            // The tile goes back to the front: it is asked for first once the wait is over.
            myQueue.push_front({ w.tile, w.attempts - 1 });
            pauseFor(std::max<std::int64_t>(seconds * 1000, 1));
        }
    } else if (status == 404 || status == 410) {
        myKnown.erase(w.tile);
        emit tileFailed(w.tile, QStringLiteral("%1: HTTP %2, no such tile").arg(where).arg(status));
    } else {
        const QString why = status != 0 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
        retryOrFail(w, QStringLiteral("%1: %2").arg(where, why));
    }
    pump();
    checkIdle();
}

void TileFetcher::retryOrFail(const Waiting& w, const QString& reason)
{
    ++myFailuresInRow;
    const int shift = std::min(myFailuresInRow - 1, 20);
    pauseFor(std::min<std::int64_t>(static_cast<std::int64_t>(myFirstBackoff) << shift, myMaxBackoff));
    if (w.attempts >= myMaxAttempts) {
        myKnown.erase(w.tile);
        emit tileFailed(w.tile, reason);
        return;
    }
    myQueue.push_back(w);
}

void TileFetcher::pauseFor(std::int64_t ms)
{
    const auto wait = static_cast<int>(std::min<std::int64_t>(ms, 24LL * 3600 * 1000));
    if (!myPause.isActive() || myPause.remainingTime() < wait) {
        myPause.start(wait);
    }
}

std::int64_t TileFetcher::freshUntil(QNetworkReply* reply) const
{
    std::int64_t lifetime = 0;
    static const QRegularExpression maxAge(
        QStringLiteral("max-age\\s*=\\s*(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = maxAge.match(QString::fromLatin1(reply->rawHeader("Cache-Control")));
    if (m.hasMatch()) {
        lifetime = m.captured(1).left(12).toLongLong();
    } else if (reply->hasRawHeader("Expires")) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(reply->rawHeader("Expires")), Qt::RFC2822Date);
        if (at.isValid()) {
            lifetime = at.toSecsSinceEpoch() - now();
        }
    }
    return now() + std::max(lifetime, mySource.minCacheSeconds);
}

void TileFetcher::checkIdle()
{
    if (myQueue.empty() && myInFlight == 0) {
        emit idle();
    }
}

} // namespace roamtrace::maputils
