#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/TileId.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct sqlite3;

namespace roamtrace::maputils {

// Tiles of one source on disk, as an MBTiles database that the importer and any MBTiles
// reader take as it is, with what HTTP caching needs beside the tiles: the ETag and the time
// the tile stays fresh (table tile_cache). Each tile is written in a transaction of its own
// with a synchronous journal, so that a crash or a kill -9 at any moment leaves every stored
// tile whole and none half written.
//
// The view's cache is trimmed (trim()): the least recently used tiles go first, but never the
// tiles a user downloaded for offline use on purpose, which are marked kept (table tile_use,
// with the order of last use). Uses are counted in memory and written with the next trim or
// on close, so that drawing a tile costs no write.
//
// One connection per thread: the view and a download each open their own. Writers wait for
// each other up to BUSYMS.
class TileCache {
public:
    static constexpr int BUSYMS = 10000;
    // The view's tiles each source keeps (tiles kept for offline use not counted): about 5000
    // tiles of 20 kB, a region browsed over its zoom levels, which spares the servers a second
    // request for what was seen, while a handheld's storage of a few GB keeps room for maps
    // and tracks.
    static constexpr std::int64_t DEFAULTLIMITBYTES = 100LL * 1000 * 1000;

    struct Entry {
        QByteArray data;
        QByteArray etag;
        std::int64_t freshUntil = 0; // seconds since 1970
    };
    struct Totals {
        std::int64_t tiles = 0;
        std::int64_t bytes = 0;
    };

    TileCache() = default;
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Opens or makes the database; name and attribution go into its metadata when it is new.
    // Every failure below is a problem of the database's file, with SQLite's reason.
    [[nodiscard]] gpsutils::Result<void> open(const QString& path, const QString& name, const QString& attribution);
    // Opens an existing database for reading only.
    [[nodiscard]] gpsutils::Result<void> openReadOnly(const QString& path);
    bool isOpen() const { return myDb != nullptr; }
    void close();
    const QString& path() const { return myPath; }

    // Whether the tile is there, into entry; a problem when it cannot be read.
    [[nodiscard]] gpsutils::Result<bool> lookup(const TileId& tile, Entry& entry) const;
    [[nodiscard]] bool contains(const TileId& tile) const;
    // Whether the tile is there and fresh at now (seconds since 1970).
    [[nodiscard]] bool isFresh(const TileId& tile, std::int64_t now) const;
    [[nodiscard]] gpsutils::Result<void> store(
        const TileId& tile, const QByteArray& data, const QByteArray& etag, std::int64_t freshUntil);
    // After a 304: the tile stays, fresh for longer.
    [[nodiscard]] gpsutils::Result<void> refresh(const TileId& tile, const QByteArray& etag, std::int64_t freshUntil);
    // Tiles stored and their bytes, for the size of a download to come.
    [[nodiscard]] gpsutils::Result<Totals> totals() const;

    // Tiles this connection stores are kept (a download for offline use).
    void setKeepStored(bool keep) { myKeepStored = keep; }
    // Marks tiles already there as kept, in one transaction.
    [[nodiscard]] gpsutils::Result<void> keep(const std::vector<TileId>& tiles);
    [[nodiscard]] bool isKept(const TileId& tile) const;
    // A tile was drawn: it goes last when trimmed.
    void touch(const TileId& tile);
    // Removes the least recently used tiles not kept until those left hold at most maxBytes;
    // how many went.
    [[nodiscard]] gpsutils::Result<std::int64_t> trim(std::int64_t maxBytes);

private:
    // The problem of this database's file.
    gpsutils::Problem fail(const QString& why) const;
    gpsutils::Result<void> flushUses();
    bool markUse(const TileId& tile, bool kept);

    sqlite3* myDb = nullptr;
    QString myPath;
    bool myKeepStored = false;
    std::int64_t myUseCount = 0; // the order of last use, across connections roughly
    std::vector<TileId> myUses; // drawn since the last flush
};

} // namespace roamtrace::maputils
