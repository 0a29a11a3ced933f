#include "roamtrace/maputils/render/OnlineTileLayer.h"

#include "roamtrace/maputils/model/GeoGraphable.h"
#include "roamtrace/maputils/model/TileMath.h"
#include "roamtrace/maputils/online/TileFetcher.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace roamtrace::maputils {

namespace {

constexpr double EARTHCIRCUMFERENCE = 2 * std::numbers::pi * 6378137.0; // metres
constexpr int TILEPIXELS = 256;

quint64 keyOf(const TileId& t)
{
    return (static_cast<quint64>(t.zoom) << 58) | (static_cast<quint64>(t.x) << 29) | static_cast<quint64>(t.y);
}

} // namespace

OnlineTileLayer::OnlineTileLayer(TileSource source, QString cacheFile, QObject* parent)
    : QObject(parent), mySource(std::move(source)), myCacheFile(std::move(cacheFile)), myImages(16 * 1024)
{ }

OnlineTileLayer::~OnlineTileLayer() = default;

gpsutils::Result<void> OnlineTileLayer::open()
{
    if (auto opened = myCache.open(myCacheFile, mySource.name, mySource.attribution); !opened) {
        return opened;
    }
    myFetcher = std::make_unique<TileFetcher>(mySource, myCache);
    connect(myFetcher.get(), &TileFetcher::tileArrived, this, [this](TileId t) {
        myImages.remove(keyOf(t));
        if (++myArrivedSinceTrim >= TRIMEVERY) {
            trimCache();
        }
        emit tilesArrived();
    });
    return {};
}

void OnlineTileLayer::trimCache()
{
    myArrivedSinceTrim = 0;
    if (!myCache.isOpen()) {
        return;
    }
    const gpsutils::Result<std::int64_t> removed = myCache.trim(myCacheLimit);
    if (!removed) {
        emit problem(QString::fromStdString(removed.problem().text()));
    } else if (*removed > 0) {
        myImages.clear(); // a tile gone from the file is asked for again when drawn
    }
}

void OnlineTileLayer::setOffline(bool offline)
{
    myOffline = offline;
    if (offline && myFetcher) {
        myFetcher->dropQueued();
    }
}

int OnlineTileLayer::zoomFor(double pixelsPerMetre, double latDeg) const
{
    const double metresPerTile =
        EARTHCIRCUMFERENCE * std::cos(std::clamp(latDeg, -85.0, 85.0) * std::numbers::pi / 180.0);
    const double z = std::log2(std::max(pixelsPerMetre, 1e-12) * metresPerTile / TILEPIXELS);
    return std::clamp(static_cast<int>(std::lround(z)), mySource.minZoom, mySource.maxZoom);
}

const QImage* OnlineTileLayer::image(const TileId& tile)
{
    const quint64 key = keyOf(tile);
    if (const QImage* img = myImages.object(key)) {
        return img;
    }
    TileCache::Entry e;
    // A tile that cannot be read is drawn as one not there: a broken database shows at the
    // next store or trim, not at every paint.
    if (!myCache.isOpen()) {
        return nullptr;
    }
    if (const gpsutils::Result<bool> found = myCache.lookup(tile, e); !found || !*found) {
        return nullptr;
    }
    myCache.touch(tile);
    auto img = std::make_unique<QImage>();
    if (!img->loadFromData(e.data) || img->isNull()) {
        return nullptr;
    }
    QImage* kept = img.release();
    // Costs in KB: at most 16 MB of decoded tiles.
    myImages.insert(key, kept, static_cast<qsizetype>(std::max<qsizetype>(kept->sizeInBytes() / 1024, 1)));
    return myImages.object(key);
}

void OnlineTileLayer::draw(QPainter& g, const QRect& area, GeoGraphable& frame, double pixelsPerMetre)
{
    if (!myCache.isOpen() || area.isEmpty()) {
        return;
    }
    gpsutils::GeoPoint corner;
    double south = 90;
    double north = -90;
    double west = 180;
    double east = -180;
    const QPoint corners[] = { area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight() };
    for (const QPoint& c : corners) {
        frame.getPointFromMap(c.x(), c.y(), corner);
        south = std::min(south, corner.getLat());
        north = std::max(north, corner.getLat());
        west = std::min(west, corner.getLon());
        east = std::max(east, corner.getLon());
    }
    const int zoom = zoomFor(pixelsPerMetre, (south + north) / 2);
    if (TileMath::areaCount(south, west, north, east, zoom) > MAXTILES) {
        return;
    }
    const TileId first = TileMath::tileAt(north, west, zoom);
    const TileId last = TileMath::tileAt(south, east, zoom);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (myFetcher && myFetcher->pending() > static_cast<std::size_t>(MAXTILES)) {
        myFetcher->dropQueued(); // the view has moved on from them
    }
    gpsutils::GeoDirection scratch;
    g.save();
    g.setClipRect(area, Qt::IntersectClip);
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (std::int64_t y = first.y; y <= last.y; ++y) {
        for (std::int64_t x = first.x; x <= last.x; ++x) {
            const TileId t{ zoom, x, y };
            gpsutils::GeoPoint nw(TileMath::tileYToLat(static_cast<double>(y), zoom),
                TileMath::tileXToLon(static_cast<double>(x), zoom), 0.0);
            gpsutils::GeoPoint se(TileMath::tileYToLat(static_cast<double>(y + 1), zoom),
                TileMath::tileXToLon(static_cast<double>(x + 1), zoom), 0.0);
            QPoint a;
            QPoint b;
            frame.getMapPointFromPosition(nw, scratch, a);
            frame.getMapPointFromPosition(se, scratch, b);
            const QRect target(a, b - QPoint(1, 1));
            if (const QImage* img = image(t)) {
                g.drawImage(target, *img);
                if (!myOffline && myFetcher && !myCache.isFresh(t, now)) {
                    static_cast<void>(myFetcher->request(t)); // refreshed in the background
                }
                continue;
            }
            if (!myOffline && myFetcher) {
                static_cast<void>(myFetcher->request(t)); // false when already asked for
            }
            for (int dz = 1; dz <= FALLBACKLEVELS && zoom - dz >= 0; ++dz) {
                const TileId parent{ zoom - dz, x >> dz, y >> dz };
                if (const QImage* img = image(parent)) {
                    const double part = static_cast<double>(img->width()) / static_cast<double>(1 << dz);
                    const QRectF source(static_cast<double>(x - (parent.x << dz)) * part,
                        static_cast<double>(y - (parent.y << dz)) * part, part, part);
                    g.drawImage(QRectF(target), *img, source);
                    break;
                }
            }
        }
    }
    g.restore();
}

void OnlineTileLayer::drawAttribution(QPainter& g, const QRect& view) const
{
    const QString text = mySource.attribution.isEmpty() ? mySource.name : mySource.attribution;
    g.save();
    QFont font = g.font();
    font.setPixelSize(std::max(9, std::min(12, view.height() / 40)));
    g.setFont(font);
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideMiddle, view.width() - 8);
    const QRect box(view.right() - fm.horizontalAdvance(shown) - 6, view.bottom() - fm.height() - 2,
        fm.horizontalAdvance(shown) + 6, fm.height() + 2);
    g.fillRect(box, QColor(255, 255, 255, 200));
    g.setPen(Qt::black);
    g.drawText(box, Qt::AlignCenter, shown);
    g.restore();
}

} // namespace roamtrace::maputils
