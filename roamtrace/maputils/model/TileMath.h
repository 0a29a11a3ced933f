#pragma once

#include "roamtrace/maputils/model/TileId.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace roamtrace::maputils {

// Web-Mercator tile arithmetic on the sphere the tile servers use (EPSG:3857). Tile
// coordinates come as fractions: the integer part is the tile, the rest the place inside it.
// Latitudes are clamped to the projection's square, +-85.0511 degrees.
class TileMath {
public:
    static constexpr double MAXLAT = 85.0511287798066; // degrees
    static constexpr int MAXZOOM = 24;

    struct Position {
        double lat = 0; // degrees
        double lon = 0; // degrees
    };

    static double lonToTileX(double lonDeg, int zoom);
    static double latToTileY(double latDeg, int zoom);
    static double tileXToLon(double x, int zoom);
    static double tileYToLat(double y, int zoom);
    // The tile holding a position; a longitude of 180 belongs to the last column.
    static TileId tileAt(double latDeg, double lonDeg, int zoom);

    // The quadkey of a tile ("" at zoom 0), one digit 0..3 per zoom level.
    static QString quadkey(const TileId& tile);
    // false (tile untouched) when the text is no quadkey.
    [[nodiscard]] static bool fromQuadkey(const QString& key, TileId& tile);

    // The tiles of a rectangle at one zoom level, rows then columns; a west edge east of the
    // east edge crosses the antimeridian.
    static std::int64_t areaCount(double south, double west, double north, double east, int zoom);
    static void areaTiles(double south, double west, double north, double east, int zoom, std::vector<TileId>& out);
    // The tiles within metres of a path at one zoom level, sorted and each once. Each point of
    // the path, sampled at most a quarter tile or half the width apart, takes the tiles of the
    // square of side 2 * metres around it: a little wider than the corridor, never narrower.
    static void corridorTiles(const std::vector<Position>& path, double metres, int zoom, std::vector<TileId>& out);
};

} // namespace roamtrace::maputils
