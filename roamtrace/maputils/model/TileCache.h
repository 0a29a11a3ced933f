#pragma once

#include "roamtrace/maputils/model/TileId.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct sqlite3;

namespace roamtrace::maputils {

// Tiles of one source on disk, as an MBTiles database that the importer and any MBTiles
// reader take as it is, with what HTTP caching needs beside the tiles: the ETag and the time
// the tile stays fresh (table tile_cache). Each tile is written in a transaction of its own
// with a synchronous journal, so that a crash or a kill -9 at any moment leaves every stored
// tile whole and none half written.
//
// One connection per thread: the view and a download each open their own. Writers wait for
// each other up to BUSYMS.
class TileCache {
public:
    static constexpr int BUSYMS = 10000;

    struct Entry {
        QByteArray data;
        QByteArray etag;
        std::int64_t freshUntil = 0; // seconds since 1970
    };

    TileCache() = default;
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Opens or makes the database; name and attribution go into its metadata when it is new.
    // false with the reason in error() when it cannot be opened or is no tile database.
    [[nodiscard]] bool open(const QString& path, const QString& name, const QString& attribution);
    // Opens an existing database for reading only.
    [[nodiscard]] bool openReadOnly(const QString& path);
    bool isOpen() const { return myDb != nullptr; }
    void close();
    const QString& path() const { return myPath; }
    const QString& error() const { return myError; }

    // false when the tile is not there (or cannot be read: then error() says why).
    [[nodiscard]] bool lookup(const TileId& tile, Entry& entry) const;
    [[nodiscard]] bool contains(const TileId& tile) const;
    // Whether the tile is there and fresh at now (seconds since 1970).
    [[nodiscard]] bool isFresh(const TileId& tile, std::int64_t now) const;
    [[nodiscard]] bool store(
        const TileId& tile, const QByteArray& data, const QByteArray& etag, std::int64_t freshUntil);
    // After a 304: the tile stays, fresh for longer.
    [[nodiscard]] bool refresh(const TileId& tile, const QByteArray& etag, std::int64_t freshUntil);
    // Tiles stored and their bytes, for the size of a download to come.
    [[nodiscard]] bool totals(std::int64_t& tiles, std::int64_t& bytes) const;

private:
    bool fail(const QString& why) const;

    sqlite3* myDb = nullptr;
    QString myPath;
    mutable QString myError;
};

} // namespace roamtrace::maputils
