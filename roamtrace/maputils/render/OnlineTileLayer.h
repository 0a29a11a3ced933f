#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/TileCache.h"
#include "roamtrace/maputils/model/TileSource.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

class QPainter;

namespace roamtrace::maputils {

class GeoGraphable;
class TileFetcher;

// The tiles of an online source drawn in a view's geometry, alone or under the calibrated
// maps. Painting never waits for the network: a tile not in the cache is asked for and,
// until it comes, drawn from the nearest coarser zoom level the cache holds, scaled; each
// arrival is announced by tilesArrived() for a redraw. Only the tiles a view shows are ever
// asked for, which is all a source without bulk-download permission may be asked.
//
// Lives on the UI thread, with its own connection to the source's cache file.
class OnlineTileLayer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Alone, UnderMaps };
    // Tiles drawn at most per area: a view zoomed out beyond the source's range draws none.
    static constexpr int MAXTILES = 400;
    // Coarser levels looked at for a tile not yet there.
    static constexpr int FALLBACKLEVELS = 8;

    OnlineTileLayer(TileSource source, QString cacheFile, QObject* parent = nullptr);
    ~OnlineTileLayer() override;

    // The cache is trimmed after this many tiles came.
    static constexpr int TRIMEVERY = 200;

    // Opens the cache; the problem names its file and why.
    [[nodiscard]] gpsutils::Result<void> open();
    // The bytes of the view's tiles the cache keeps (see TileCache::trim).
    void setCacheLimit(std::int64_t bytes) { myCacheLimit = bytes; }
    std::int64_t cacheLimit() const { return myCacheLimit; }
    // Trims the cache to its limit now; a failure is said through problem().
    void trimCache();
    // Draws from the cache only and asks for nothing more (while a download has the source's
    // connections, tests); the tiles not yet asked for are dropped.
    void setOffline(bool offline);
    void setMode(Mode mode) { myMode = mode; }
    Mode mode() const { return myMode; }
    const TileSource& source() const { return mySource; }
    TileFetcher* fetcher() const { return myFetcher.get(); }

    // The zoom level whose pixels come nearest to pixelsPerMetre at a latitude, within the
    // source's range.
    int zoomFor(double pixelsPerMetre, double latDeg) const;
    // Draws the tiles covering area (view pixels) of a view whose conversions frame gives.
    void draw(QPainter& g, const QRect& area, GeoGraphable& frame, double pixelsPerMetre);
    // The source's attribution in the view's bottom right corner, on a light box.
    void drawAttribution(QPainter& g, const QRect& view) const;

signals:
    void tilesArrived();
    void problem(const QString& text);

private:
    // The tile's image from memory or the cache; null when it has none.
    const QImage* image(const TileId& tile);

    TileSource mySource;
    QString myCacheFile;
    TileCache myCache;
    std::unique_ptr<TileFetcher> myFetcher;
    QCache<quint64, QImage> myImages;
    Mode myMode = Mode::UnderMaps;
    bool myOffline = false;
    std::int64_t myCacheLimit = TileCache::DEFAULTLIMITBYTES;
    int myArrivedSinceTrim = 0;
};

} // namespace roamtrace::maputils
