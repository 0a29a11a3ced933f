#include "roamtrace/maputils/model/TileMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace roamtrace::maputils {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;
// The sphere of the projection, metres.
constexpr double EARTHRADIUS = 6378137.0;

std::int64_t clampIndex(double v, int zoom)
{
    const auto n = static_cast<double>(1LL << zoom);
    return static_cast<std::int64_t>(std::clamp(std::floor(v), 0.0, n - 1));
}

struct Range {
    std::int64_t x0, x1, y0, y1;
};

// Column ranges of a rectangle: two when it crosses the antimeridian.
int columnRanges(double south, double west, double north, double east, int zoom, Range out[2])
{
    const std::int64_t y0 = TileMath::tileAt(std::max(south, north), west, zoom).y;
    const std::int64_t y1 = TileMath::tileAt(std::min(south, north), west, zoom).y;
    if (west <= east) {
        out[0] = { TileMath::tileAt(0, west, zoom).x, TileMath::tileAt(0, east, zoom).x, y0, y1 };
        return 1;
    }
    out[0] = { TileMath::tileAt(0, west, zoom).x, (1LL << zoom) - 1, y0, y1 };
    out[1] = { 0, TileMath::tileAt(0, east, zoom).x, y0, y1 };
    return 2;
}

} // namespace

double TileMath::lonToTileX(double lonDeg, int zoom)
{
    return (lonDeg + 180.0) / 360.0 * std::ldexp(1.0, zoom);
}

double TileMath::latToTileY(double latDeg, int zoom)
{
    const double lat = std::clamp(latDeg, -MAXLAT, MAXLAT) * DEG;
    return (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * std::ldexp(1.0, zoom);
}

double TileMath::tileXToLon(double x, int zoom)
{
    return x / std::ldexp(1.0, zoom) * 360.0 - 180.0;
}

double TileMath::tileYToLat(double y, int zoom)
{
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / std::ldexp(1.0, zoom)))) / DEG;
}

TileId TileMath::tileAt(double latDeg, double lonDeg, int zoom)
{
    return { zoom, clampIndex(lonToTileX(lonDeg, zoom), zoom), clampIndex(latToTileY(latDeg, zoom), zoom) };
}

QString TileMath::quadkey(const TileId& tile)
{
    QString key;
    key.reserve(tile.zoom);
    for (int i = tile.zoom; i > 0; --i) {
        const std::int64_t mask = 1LL << (i - 1);
        int digit = 0;
        if (tile.x & mask) {
            digit += 1;
        }
        if (tile.y & mask) {
            digit += 2;
        }
        key.append(QLatin1Char(static_cast<char>('0' + digit)));
    }
    return key;
}

bool TileMath::fromQuadkey(const QString& key, TileId& tile)
{
    if (key.size() > MAXZOOM) {
        return false;
    }
    TileId t{ static_cast<int>(key.size()), 0, 0 };
    for (const QChar c : key) {
        if (c < QLatin1Char('0') || c > QLatin1Char('3')) {
            return false;
        }
        const int digit = c.unicode() - '0';
        t.x = t.x * 2 + (digit & 1);
        t.y = t.y * 2 + (digit >> 1);
    }
    tile = t;
    return true;
}

std::int64_t TileMath::areaCount(double south, double west, double north, double east, int zoom)
{
    Range r[2];
    const int n = columnRanges(south, west, north, east, zoom, r);
    std::int64_t count = 0;
    for (int i = 0; i < n; ++i) {
        count += (r[i].x1 - r[i].x0 + 1) * (r[i].y1 - r[i].y0 + 1);
    }
    return count;
}

void TileMath::areaTiles(double south, double west, double north, double east, int zoom, std::vector<TileId>& out)
{
    Range r[2];
    const int n = columnRanges(south, west, north, east, zoom, r);
    for (int i = 0; i < n; ++i) {
        for (std::int64_t y = r[i].y0; y <= r[i].y1; ++y) {
            for (std::int64_t x = r[i].x0; x <= r[i].x1; ++x) {
                out.push_back({ zoom, x, y });
            }
        }
    }
}

void TileMath::corridorTiles(const std::vector<Position>& path, double metres, int zoom, std::vector<TileId>& out)
{
    const std::size_t first = out.size();
    const double width = std::max(metres, 1.0);
    auto addAround = [&](double lat, double lon) {
        const double dLat = width / EARTHRADIUS / DEG;
        const double dLon = dLat / std::max(std::cos(std::clamp(lat, -MAXLAT, MAXLAT) * DEG), 0.01);
        double west = lon - dLon;
        double east = lon + dLon;
        if (west < -180.0) {
            west += 360.0;
        }
        if (east > 180.0) {
            east -= 360.0;
        }
        areaTiles(lat - dLat, west, lat + dLat, east, zoom, out);
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Position& a = path[i];
        addAround(a.lat, a.lon);
        if (i + 1 == path.size()) {
            break;
        }
        const Position& b = path[i + 1];
        // Steps in metres on the local plane; a tile's side shrinks with the latitude.
        const double coslat = std::max(std::cos(a.lat * DEG), 0.01);
        const double tileMetres = 2 * std::numbers::pi * EARTHRADIUS * coslat / std::ldexp(1.0, zoom);
        const double step = std::min(tileMetres / 4, width / 2);
        const double dx = (b.lon - a.lon) * DEG * EARTHRADIUS * coslat;
        const double dy = (b.lat - a.lat) * DEG * EARTHRADIUS;
        const auto steps = static_cast<int>(std::min(std::ceil(std::hypot(dx, dy) / step), 1.0e6));
        for (int s = 1; s < steps; ++s) {
            const double f = static_cast<double>(s) / steps;
            addAround(a.lat + (b.lat - a.lat) * f, a.lon + (b.lon - a.lon) * f);
        }
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()), out.end());
}

} // namespace roamtrace::maputils
