#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace roamtrace::maputils {

// A square block of Web-Mercator tiles of an MBTiles database, drawn as one map image. Its
// name stands where a reference file names its image ("alps.mbtiles#14-8800-5400-4-256":
// zoom, column and row of the top-left tile in XYZ numbering, tiles per side, tile size in
// pixels), so that the map set places and draws it like any calibrated map while the tiles
// stay in the database until drawn.
class MbtilesBlock {
public:
    static constexpr char SEPARATOR = '#';

    static bool isBlockName(const QString& imagePath);
    // "PACK#z-x-y-n-size"
    static QString blockName(const QString& pack, int zoom, std::int64_t x, std::int64_t y, int n, int tileSize);
    // Parses a block name; false when it is none.
    [[nodiscard]] bool parse(const QString& imagePath);

    QSize size() const { return QSize(tiles * tileSize, tiles * tileSize); }
    // Reads the block's tiles from the database into one image; missing tiles stay
    // transparent. A tile that cannot be decoded is left empty and named in *warning. A
    // problem of the database ("PACK: reason") when it cannot be read.
    [[nodiscard]] gpsutils::Result<QImage> read(QString* warning = nullptr) const;

    QString pack; // the database's path
    int zoom = 0;
    std::int64_t x = 0; // XYZ column and row of the top-left tile
    std::int64_t y = 0;
    int tiles = 1; // per side
    int tileSize = 256;
};

} // namespace roamtrace::maputils
