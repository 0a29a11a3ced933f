#pragma once

#include <cstdint>

namespace roamtrace::maputils {

// One Web-Mercator tile in XYZ numbering: columns from the antimeridian eastwards, rows from
// the north (an MBTiles database counts its rows from the south).
struct TileId {
    int zoom = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;

    // By zoom, then column, then row. Spelled out rather than defaulted with <=>: moc cannot
    // read <compare>.
    bool operator==(const TileId& o) const { return zoom == o.zoom && x == o.x && y == o.y; }
    bool operator!=(const TileId& o) const { return !(*this == o); }
    bool operator<(const TileId& o) const { return zoom != o.zoom ? zoom < o.zoom : (x != o.x ? x < o.x : y < o.y); }
    bool isValid() const
    {
        return zoom >= 0 && zoom <= 30 && x >= 0 && y >= 0 && x < (1LL << zoom) && y < (1LL << zoom);
    }
    // The row as an MBTiles database stores it.
    std::int64_t tmsRow() const { return (1LL << zoom) - 1 - y; }
};

} // namespace roamtrace::maputils
