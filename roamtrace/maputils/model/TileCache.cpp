/*
 * Keeps map tiles in a single SQLite file with the MBTiles tables, plus two tables of its own:
 * tile_cache for the etag and expiry of a tile, tile_use for when it was last used and whether it
 * is kept. Either open call comes first, and each closes the database held before. Drawn tiles are
 * noted in memory by touch() and reach tile_use through flushUses(), which trim() and close()
 * call. The order of use recorded there decides which tiles trim() deletes. Changes that span
 * several rows run in one transaction, so that they are made whole or not at all.
 */
#include "roamtrace/maputils/model/TileCache.h"

#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace roamtrace::maputils {

namespace {

// A prepared statement that finalizes itself at the end of its scope, on early returns too. SQLite
// refuses to close a connection that still has statements, so one of these must not outlive the
// database it was prepared on.
class Statement {
public:
    // A null database or SQL naming a table the file lacks leaves ok false and st null; callers
    // test ok before they step, and finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) { ok = db && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Fills ?1 to ?3, so SQL used with it must number zoom, column and row in that order; further
    // values start at ?4. MBTiles counts rows from the south, hence tmsRow() rather than y.
    void bindTile(const TileId& t)
    {
        sqlite3_bind_int(st, 1, t.zoom);
        sqlite3_bind_int64(st, 2, t.x);
        sqlite3_bind_int64(st, 3, t.tmsRow());
    }
    sqlite3_stmt* st = nullptr;
    bool ok = false;
};

// Runs all statements in sql up to the first that fails. A batch that fails after its BEGIN
// therefore leaves the transaction open, and the caller has to roll back.
bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

TileCache::~TileCache()
{
    close();
}

// Can be called repeatedly: with no database open, the flush only empties the list and closing a
// null handle does nothing. The flush comes first because it still needs the connection.
void TileCache::close()
{
    // What was drawn is remembered for the next trim; a failure only makes it less exact.
    static_cast<void>(flushUses());
    sqlite3_close(myDb);
    myDb = nullptr;
}

// Names myPath in the problem, which is why both open calls set the path before anything can fail.
gpsutils::Problem TileCache::fail(const QString& why) const
{
    return gpsutils::Problem(myPath.toStdString(), why.toStdString());
}

gpsutils::Result<void> TileCache::open(const QString& path, const QString& name, const QString& attribution)
{
    // Comes before myPath changes, so that pending uses go to the file they belong to.
    close();
    myPath = path;
    // A new file is made; an existing one must be a regular file (SQLite blocks on a FIFO).
    if (QFileInfo::exists(path)) {
        if (const auto refused = MapFileGuard::admits(path); !refused) {
            return fail(QString::fromStdString(refused.problem().reason()));
        }
    }
    const QByteArray p = path.toLocal8Bit();
    if (sqlite3_open_v2(p.constData(), &myDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and that handle holds the
        // message. It is read before close() releases it; a null handle means there was no memory
        // for one.
        const QString why = QString::fromUtf8(myDb ? sqlite3_errmsg(myDb) : "out of memory");
        close();
        return fail(QStringLiteral("cannot be opened (%1)").arg(why));
    }
    sqlite3_busy_timeout(myDb, BUSYMS);
    // A rollback journal keeps the database one file once closed, which is what a reader of
    // MBTiles expects; FULL makes each commit reach the disk before the next tile is asked for.
    const bool ok = exec(myDb, "PRAGMA journal_mode=DELETE") && exec(myDb, "PRAGMA synchronous=FULL") &&
        exec(myDb,
            "BEGIN IMMEDIATE;"
            "CREATE TABLE IF NOT EXISTS metadata (name TEXT, value TEXT);"
            "CREATE TABLE IF NOT EXISTS tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
            "tile_data BLOB);"
            "CREATE UNIQUE INDEX IF NOT EXISTS tile_index ON tiles (zoom_level, tile_column, tile_row);"
            "CREATE TABLE IF NOT EXISTS tile_cache (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
            "etag BLOB, fresh_until INTEGER, PRIMARY KEY (zoom_level, tile_column, tile_row));"
            "CREATE TABLE IF NOT EXISTS tile_use (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, "
            "last_used INTEGER, kept INTEGER, PRIMARY KEY (zoom_level, tile_column, tile_row));"
            "COMMIT;");
    if (!ok) {
        // The message is copied before the rollback, since the next call on the connection
        // replaces it.
        const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
        exec(myDb, "ROLLBACK");
        close();
        return fail(QStringLiteral("is no tile database that can be written (%1)").arg(why));
    }
    // Uses are ordered by a counter, not by a clock. It goes on from the highest number stored:
    // with 41 in the file the next use gets 42, so tiles used in this session rank above those of
    // earlier ones.
    Statement last(myDb, "SELECT coalesce(max(last_used), 0) FROM tile_use");
    myUseCount = last.ok && sqlite3_step(last.st) == SQLITE_ROW ? sqlite3_column_int64(last.st, 0) : 0;
    // Only an empty metadata table is filled; a file that already describes itself keeps its name
    // and attribution.
    Statement count(myDb, "SELECT count(*) FROM metadata");
    if (count.ok && sqlite3_step(count.st) == SQLITE_ROW && sqlite3_column_int(count.st, 0) == 0) {
        Statement put(myDb, "INSERT INTO metadata (name, value) VALUES (?1, ?2)");
        const std::pair<const char*, QString> rows[] = { { "name", name }, { "format", QStringLiteral("png") },
            { "type", QStringLiteral("baselayer") }, { "attribution", attribution },
            { "version", QStringLiteral("1") } };
        exec(myDb, "BEGIN IMMEDIATE");
        for (const auto& [key, value] : rows) {
            const QByteArray v = value.toUtf8();
            // A statement that has been stepped takes new values only after a reset.
            sqlite3_reset(put.st);
            sqlite3_bind_text(put.st, 1, key, -1, SQLITE_STATIC);
            // SQLite makes its own copy of the value, because v is gone after each round; the keys
            // are literals and can be used in place.
            sqlite3_bind_text(put.st, 2, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            sqlite3_step(put.st);
        }
        if (!exec(myDb, "COMMIT")) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
            exec(myDb, "ROLLBACK");
            close();
            return fail(QStringLiteral("cannot be written (%1)").arg(why));
        }
    }
    return {};
}

// Creates neither file nor tables, so an MBTiles file of another program can be read as it is.
gpsutils::Result<void> TileCache::openReadOnly(const QString& path)
{
    close();
    myPath = path;
    if (const auto refused = MapFileGuard::admits(path); !refused) {
        return fail(QString::fromStdString(refused.problem().reason()));
    }
    const QByteArray p = path.toLocal8Bit();
    if (sqlite3_open_v2(p.constData(), &myDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(myDb ? sqlite3_errmsg(myDb) : "out of memory");
        close();
        return fail(QStringLiteral("cannot be opened (%1)").arg(why));
    }
    sqlite3_busy_timeout(myDb, BUSYMS);
    // Preparing the query is the whole test: it fails when the file is no database or has no such
    // table or column. It is never stepped, so no tile is read.
    Statement probe(myDb, "SELECT tile_data FROM tiles LIMIT 0");
    if (!probe.ok) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
        close();
        return fail(QStringLiteral("is no MBTiles database (%1)").arg(why));
    }
    return {};
}

// Tells three outcomes apart: true with entry filled, false with entry untouched when the tile is
// not there, and a problem when the database cannot be read.
gpsutils::Result<bool> TileCache::lookup(const TileId& tile, Entry& entry) const
{
    // The cache table is optional: a database written by another program has none.
    Statement st(myDb,
        "SELECT t.tile_data, c.etag, c.fresh_until FROM tiles t LEFT JOIN tile_cache c ON "
        "c.zoom_level = t.zoom_level AND c.tile_column = t.tile_column AND c.tile_row = t.tile_row "
        "WHERE t.zoom_level = ?1 AND t.tile_column = ?2 AND t.tile_row = ?3");
    Statement plain(myDb, "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3");
    // The LEFT JOIN still finds a tile that has no tile_cache row; its etag is then empty and its
    // expiry 0. The plain query serves only when the join cannot be prepared.
    Statement& q = st.ok ? st : plain;
    if (!q.ok) {
        return fail(QString::fromUtf8(myDb ? sqlite3_errmsg(myDb) : "not open"));
    }
    q.bindTile(tile);
    const int rc = sqlite3_step(q.st);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) {
            return fail(QString::fromUtf8(sqlite3_errmsg(myDb)));
        }
        return false;
    }
    const auto* data = static_cast<const char*>(sqlite3_column_blob(q.st, 0));
    // Copies the bytes, as SQLite's pointer is valid only until the statement is finalized.
    entry.data = QByteArray(data, sqlite3_column_bytes(q.st, 0));
    entry.etag.clear();
    entry.freshUntil = 0;
    // The plain query has a single column, so the other two may be read only from the join.
    if (&q == &st) {
        const auto* etag = static_cast<const char*>(sqlite3_column_blob(q.st, 1));
        entry.etag = QByteArray(etag, sqlite3_column_bytes(q.st, 1));
        entry.freshUntil = sqlite3_column_int64(q.st, 2);
    }
    return true;
}

// A database error also gives false, the same as a missing tile.
bool TileCache::contains(const TileId& tile) const
{
    Statement st(myDb, "SELECT 1 FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3");
    if (!st.ok) {
        return false;
    }
    st.bindTile(tile);
    return sqlite3_step(st.st) == SQLITE_ROW;
}

bool TileCache::isFresh(const TileId& tile, std::int64_t now) const
{
    Statement st(
        myDb, "SELECT fresh_until FROM tile_cache WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3");
    if (!st.ok) {
        return false;
    }
    st.bindTile(tile);
    // A tile whose expiry equals now is already stale. The tile itself is checked too, because
    // refresh() can write a tile_cache row for a tile that is not in tiles.
    return sqlite3_step(st.st) == SQLITE_ROW && sqlite3_column_int64(st.st, 0) > now && contains(tile);
}

// Writes the pixels, the cache data and the use in one transaction, so a failure in any of them
// leaves the earlier tile as it was.
gpsutils::Result<void> TileCache::store(
    const TileId& tile, const QByteArray& data, const QByteArray& etag, std::int64_t freshUntil)
{
    if (!exec(myDb, "BEGIN IMMEDIATE")) {
        return fail(QStringLiteral("cannot be written (%1)").arg(QString::fromUtf8(sqlite3_errmsg(myDb))));
    }
    // The unique index made in open() is what lets this replace an existing tile instead of adding
    // a second row.
    Statement put(
        myDb, "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data) VALUES (?1, ?2, ?3, ?4)");
    Statement meta(myDb,
        "INSERT OR REPLACE INTO tile_cache (zoom_level, tile_column, tile_row, etag, fresh_until) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    bool ok = put.ok && meta.ok;
    if (ok) {
        put.bindTile(tile);
        // Bound without a copy: data and etag belong to the caller and outlive both statements.
        sqlite3_bind_blob(put.st, 4, data.constData(), static_cast<int>(data.size()), SQLITE_STATIC);
        meta.bindTile(tile);
        sqlite3_bind_blob(meta.st, 4, etag.constData(), static_cast<int>(etag.size()), SQLITE_STATIC);
        sqlite3_bind_int64(meta.st, 5, freshUntil);
        ok = sqlite3_step(put.st) == SQLITE_DONE && sqlite3_step(meta.st) == SQLITE_DONE && markUse(tile, myKeepStored);
    }
    if (!ok || !exec(myDb, "COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
        exec(myDb, "ROLLBACK");
        return fail(
            QStringLiteral("tile %1/%2/%3 cannot be written (%4)").arg(tile.zoom).arg(tile.x).arg(tile.y).arg(why));
    }
    return {};
}

// Renews only the etag and expiry; the pixels and the recorded use stay. The whole row is
// replaced, so an empty etag overwrites a stored one. A single statement commits by itself and
// needs no transaction here.
gpsutils::Result<void> TileCache::refresh(const TileId& tile, const QByteArray& etag, std::int64_t freshUntil)
{
    Statement meta(myDb,
        "INSERT OR REPLACE INTO tile_cache (zoom_level, tile_column, tile_row, etag, fresh_until) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!meta.ok) {
        return fail(QString::fromUtf8(sqlite3_errmsg(myDb)));
    }
    meta.bindTile(tile);
    sqlite3_bind_blob(meta.st, 4, etag.constData(), static_cast<int>(etag.size()), SQLITE_STATIC);
    sqlite3_bind_int64(meta.st, 5, freshUntil);
    if (sqlite3_step(meta.st) != SQLITE_DONE) {
        return fail(QString::fromUtf8(sqlite3_errmsg(myDb)));
    }
    return {};
}

// Counts the bytes of tile data, not the size of the file. The sum over no rows is null, which
// coalesce turns into 0.
gpsutils::Result<TileCache::Totals> TileCache::totals() const
{
    Statement st(myDb, "SELECT count(*), coalesce(sum(length(tile_data)), 0) FROM tiles");
    if (!st.ok || sqlite3_step(st.st) != SQLITE_ROW) {
        return fail(QString::fromUtf8(myDb ? sqlite3_errmsg(myDb) : "not open"));
    }
    return Totals{ sqlite3_column_int64(st.st, 0), sqlite3_column_int64(st.st, 1) };
}

// Opens no transaction of its own: store(), keep() and flushUses() call it inside theirs. For a
// tile with kept 1, a later draw passes 0 and max(1, 0) leaves it 1, while last_used still moves
// on.
bool TileCache::markUse(const TileId& tile, bool kept)
{
    // A kept tile stays kept whoever draws it again.
    Statement use(myDb,
        "INSERT INTO tile_use (zoom_level, tile_column, tile_row, last_used, kept) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (zoom_level, tile_column, tile_row) DO UPDATE SET last_used = excluded.last_used, "
        "kept = max(kept, excluded.kept)");
    if (!use.ok) {
        return false;
    }
    use.bindTile(tile);
    sqlite3_bind_int64(use.st, 4, ++myUseCount);
    sqlite3_bind_int(use.st, 5, kept ? 1 : 0);
    return sqlite3_step(use.st) == SQLITE_DONE;
}

// Marks all the tiles or none. A tile need not be stored yet: its tile_use row waits, and a later
// store() cannot clear the mark.
gpsutils::Result<void> TileCache::keep(const std::vector<TileId>& tiles)
{
    if (tiles.empty()) {
        return {};
    }
    if (!exec(myDb, "BEGIN IMMEDIATE")) {
        return fail(QStringLiteral("cannot be written (%1)").arg(QString::fromUtf8(sqlite3_errmsg(myDb))));
    }
    bool ok = true;
    for (const TileId& t : tiles) {
        ok = ok && markUse(t, true);
    }
    if (!ok || !exec(myDb, "COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
        exec(myDb, "ROLLBACK");
        return fail(QStringLiteral("cannot be written (%1)").arg(why));
    }
    return {};
}

bool TileCache::isKept(const TileId& tile) const
{
    Statement st(myDb, "SELECT kept FROM tile_use WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3");
    if (!st.ok) {
        return false;
    }
    st.bindTile(tile);
    return sqlite3_step(st.st) == SQLITE_ROW && sqlite3_column_int(st.st, 0) != 0;
}

// Only memory is written, so drawing does not wait for the disk. At 4096 pending entries further
// touches are dropped until flushUses() empties the list. A tile may be listed more than once; its
// last entry sets its rank.
void TileCache::touch(const TileId& tile)
{
    // Bounded: a view panned for hours writes its uses at the next trim or close.
    constexpr std::size_t MAXPENDING = 4096;
    if (myUses.size() < MAXPENDING) {
        myUses.push_back(tile);
    }
}

gpsutils::Result<void> TileCache::flushUses()
{
    if (!myDb || myUses.empty()) {
        myUses.clear();
        return {};
    }
    bool ok = exec(myDb, "BEGIN IMMEDIATE");
    for (const TileId& t : myUses) {
        ok = ok && markUse(t, false);
    }
    // Emptied whether or not the writing succeeds, so a failed flush is not tried again and those
    // uses are lost.
    myUses.clear();
    if (!ok || !exec(myDb, "COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
        exec(myDb, "ROLLBACK");
        return fail(QStringLiteral("cannot be written (%1)").arg(why));
    }
    return {};
}

// Deletes the least recently used tiles until the rest fit maxBytes, and returns how many went.
// Kept tiles are neither deleted nor counted, so the file may hold more than maxBytes. Pending
// uses are flushed first, or tiles just drawn would rank as old.
gpsutils::Result<std::int64_t> TileCache::trim(std::int64_t maxBytes)
{
    if (auto flushed = flushUses(); !flushed) {
        return flushed.problem();
    }
    // Tiles with no recorded use (a file of an older version) go first.
    Statement list(myDb,
        "SELECT t.zoom_level, t.tile_column, t.tile_row, length(t.tile_data) FROM tiles t LEFT JOIN tile_use u ON "
        "u.zoom_level = t.zoom_level AND u.tile_column = t.tile_column AND u.tile_row = t.tile_row "
        "WHERE coalesce(u.kept, 0) = 0 ORDER BY coalesce(u.last_used, 0) DESC");
    if (!list.ok) {
        return fail(QString::fromUtf8(sqlite3_errmsg(myDb)));
    }
    // The most recent first: those past the limit go.
    struct Row {
        // Column and row as stored, already counted from the south, so they are bound directly
        // below and not through bindTile().
        int zoom;
        std::int64_t column;
        std::int64_t row;
    };
    std::vector<Row> doomed;
    std::int64_t bytes = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(list.st)) == SQLITE_ROW) {
        // Deleted tiles stay in the sum, so everything after the first one past the limit goes
        // too. With maxBytes 80 and sizes 40, 30, 50, 5 from the newest, the sums are 40, 70, 120,
        // 125: the last two go, although the 5 alone would have fitted.
        bytes += sqlite3_column_int64(list.st, 3);
        if (bytes > maxBytes) {
            doomed.push_back(
                { sqlite3_column_int(list.st, 0), sqlite3_column_int64(list.st, 1), sqlite3_column_int64(list.st, 2) });
        }
    }
    // The list is read to its end before anything is deleted, so the deletions cannot disturb the
    // query.
    if (rc != SQLITE_DONE) {
        return fail(QString::fromUtf8(sqlite3_errmsg(myDb)));
    }
    if (doomed.empty()) {
        return std::int64_t{ 0 };
    }
    bool ok = exec(myDb, "BEGIN IMMEDIATE");
    // All three tables lose the tile in the same transaction; a tile_use row left behind would
    // lend its old rank to nothing.
    for (const char* sql : { "DELETE FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3",
             "DELETE FROM tile_cache WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3",
             "DELETE FROM tile_use WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3" }) {
        Statement del(myDb, sql);
        ok = ok && del.ok;
        for (std::size_t i = 0; ok && i < doomed.size(); ++i) {
            sqlite3_reset(del.st);
            sqlite3_bind_int(del.st, 1, doomed[i].zoom);
            sqlite3_bind_int64(del.st, 2, doomed[i].column);
            sqlite3_bind_int64(del.st, 3, doomed[i].row);
            ok = sqlite3_step(del.st) == SQLITE_DONE;
        }
    }
    if (!ok || !exec(myDb, "COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(myDb));
        exec(myDb, "ROLLBACK");
        return fail(QStringLiteral("cannot be trimmed (%1)").arg(why));
    }
    return static_cast<std::int64_t>(doomed.size());
}

} // namespace roamtrace::maputils
