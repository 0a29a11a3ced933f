#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace roamtrace::maputils {

// What an MBTiles database's tiles table holds, row by row: the zoom levels with the rows of
// tiles they span, and the rows that are no tile that can be drawn (a zoom outside 0..MAXZOOM,
// a column or row outside the level, data that is no PNG, JPEG, GIF or WebP image). Standard
// C++, so that it is fuzzed with the core; the rows come in any order.
class MbtilesTileIndex {
public:
    static constexpr std::int64_t MAXZOOM = 24;
    static constexpr std::size_t MAXNAMED = 10; // corrupt tiles named at most

    struct Level {
        int zoom = 0;
        std::int64_t minRow = 0; // TMS rows (0 at the south) of the tiles present
        std::int64_t maxRow = 0;
    };

    // One row of the table: its zoom_level, tile_column, tile_row and the first bytes of its
    // tile_data. False when it is no tile that can be drawn: it is then counted as corrupt.
    bool add(std::int64_t zoom, std::int64_t column, std::int64_t row, const unsigned char* head, int headBytes);

    // By zoom, lowest first, each zoom once.
    const std::vector<Level>& levels() const { return myLevels; }
    int corruptCount() const { return myCorrupt; }
    // "z/column/row, ..." of the first MAXNAMED corrupt tiles, ", ..." when there were more.
    std::string describeCorrupt() const;

    // The data starts as a PNG, JPEG, GIF or WebP image does.
    static bool looksLikeImage(const unsigned char* data, int bytes);

private:
    std::vector<Level> myLevels;
    int myCorrupt = 0;
    std::vector<std::string> myNamed;
};

} // namespace roamtrace::maputils
