#pragma once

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

    // Tiles this connection stores are kept (a download for offline use).
    void setKeepStored(bool keep) { myKeepStored = keep; }
    // Marks tiles already there as kept, in one transaction.
    [[nodiscard]] bool keep(const std::vector<TileId>& tiles);
    [[nodiscard]] bool isKept(const TileId& tile) const;
    // A tile was drawn: it goes last when trimmed.
    void touch(const TileId& tile);
    // Removes the least recently used tiles not kept until those left hold at most maxBytes;
    // removed receives how many went.
    [[nodiscard]] bool trim(std::int64_t maxBytes, std::int64_t& removed);

private:
    bool fail(const QString& why) const;
    bool flushUses();
    bool markUse(const TileId& tile, bool kept);

    sqlite3* myDb = nullptr;
    QString myPath;
    mutable QString myError;
    bool myKeepStored = false;
    std::int64_t myUseCount = 0; // the order of last use, across connections roughly
    std::vector<TileId> myUses; // drawn since the last flush
};

} // namespace roamtrace::maputils
