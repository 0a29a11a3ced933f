/*
 * Runs TileCache on real files in a scratch directory: storing, looking up, refreshing, refusing
 * what is no database, surviving a killed writer and trimming to a byte limit. Results are read
 * back through the cache's own methods and, for the file layout and its soundness, through plain
 * SQLite on a separate read-only connection. The order of calls matters: a cache is closed, or its
 * process killed, before the file is judged from outside, and the trim results follow from the
 * order of the stores and touches before them.
 */
#include "roamtrace/maputils/model/TileCache.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using roamtrace::maputils::TileCache;
using roamtrace::maputils::TileId;
using roamtrace::test::qPath;

TEST(TileCacheTest, StoresTilesAsAnMbtilesDatabaseWithTheirCacheFields)
{
    roamtrace::test::ScratchDir dir;
    const QString file = qPath(dir, QStringLiteral("osm.mbtiles"));
    {
        TileCache cache;
        const auto opened = cache.open(file, QStringLiteral("OSM"), QStringLiteral("\u00a9 x"));
        ASSERT_TRUE(opened) << opened.problem().text();
        EXPECT_FALSE(cache.contains({ 3, 1, 2 }));
        ASSERT_TRUE(cache.store({ 3, 1, 2 }, QByteArrayLiteral("png-bytes"), QByteArrayLiteral("\"e1\""), 1000));
        EXPECT_TRUE(cache.isFresh({ 3, 1, 2 }, 999));
        // The time given to store is exclusive: a tile good until 1000 is fresh at 999 and stale
        // at 1000 itself.
        EXPECT_FALSE(cache.isFresh({ 3, 1, 2 }, 1000));
        // A refresh replaces the ETag and the time but must keep the tile's bytes, as the lookup
        // below confirms.
        ASSERT_TRUE(cache.refresh({ 3, 1, 2 }, QByteArrayLiteral("\"e2\""), 5000));
        TileCache::Entry e;
        const auto found = cache.lookup({ 3, 1, 2 }, e);
        ASSERT_TRUE(found && *found);
        // A missing tile is no failure: the outer result succeeds and the inner bool is false. The
        // entry is checked only after this call, so a miss must also leave the caller's entry as
        // it was.
        const auto absent = cache.lookup({ 3, 1, 3 }, e);
        ASSERT_TRUE(absent) << absent.problem().text();
        EXPECT_FALSE(*absent);
        EXPECT_EQ(e.data, QByteArrayLiteral("png-bytes"));
        EXPECT_EQ(e.etag, QByteArrayLiteral("\"e2\""));
        EXPECT_EQ(e.freshUntil, 5000);
    }
    // What any MBTiles reader sees: the row counted from the south, the metadata.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                  "SELECT zoom_level, tile_column, tile_row, (SELECT value FROM metadata WHERE name='name') FROM tiles",
                  -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    EXPECT_EQ(sqlite3_column_int(st, 1), 1);
    // TileId counts rows from the north, MBTiles from the south: at zoom 3 there are 8 rows, so
    // row 2 becomes 8 - 1 - 2 = 5.
    EXPECT_EQ(sqlite3_column_int(st, 2), 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), "OSM");
    sqlite3_finalize(st);
    sqlite3_close(db);
    // No journal or WAL left beside a closed database.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
}

TEST(TileCacheTest, RefusesWhatIsNoTileDatabase)
{
    roamtrace::test::ScratchDir dir;
    const QString fifo = qPath(dir, QStringLiteral("pipe.mbtiles"));
    // A plain blocking open of a FIFO for reading waits for a writer, so a cache that did not
    // refuse it first could hang here.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    TileCache cache;
    const auto pipe = cache.open(fifo, QString(), QString());
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.problem().file(), fifo.toStdString());
    EXPECT_EQ(pipe.problem().reason(), "not a regular file");
    const QString text = qPath(dir, QStringLiteral("notes.mbtiles"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("these are my notes, not a database\n");
    f.close();
    // The same cache object is used after a refused open, so a failure must leave it able to try
    // another file.
    const auto notes = cache.open(text, QString(), QString());
    ASSERT_FALSE(notes);
    // rfind from position 0 tests a prefix only; more detail may follow it.
    EXPECT_EQ(notes.problem().text().rfind(text.toStdString() + ": is no tile database", 0), 0u)
        << notes.problem().text();
    const QString absent = qPath(dir, QStringLiteral("absent.mbtiles"));
    const auto none = cache.openReadOnly(absent);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.problem().text(), absent.toStdString() + ": no such file");
}

// A writer killed at any moment leaves every committed tile whole and the database sound.
TEST(TileCacheTest, SurvivesAKillInTheMiddleOfWriting)
{
    roamtrace::test::ScratchDir dir;
    const QString file = qPath(dir, QStringLiteral("k.mbtiles"));
    // Made before the fork so that both processes hold its ends.
    int readyPipe[2];
    ASSERT_EQ(::pipe(readyPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test runner, so it leaves by _exit or by the kill; its
    // loop has no other end.
    if (child == 0) {
        TileCache cache;
        if (!cache.open(file, QStringLiteral("k"), QString())) {
            ::_exit(3);
        }
        const QByteArray data(20000, 'x');
        for (int i = 0;; ++i) {
            if (!cache.store({ 12, i, 7 }, data, QByteArray(), 1)) {
                ::_exit(4);
            }
            // Tiles 0 to 20 have been stored by now, so the kill comes after at least 21
            // successful stores, the count expected below.
            if (i == 20) {
                const char c = 'r';
                static_cast<void>(::write(readyPipe[1], &c, 1) == 1); // the parent waits for it
            }
        }
    }
    ::close(readyPipe[1]);
    char c = 0;
    // With the parent's write end closed, a child that ends early gives end of file, and this
    // fails instead of waiting forever.
    ASSERT_EQ(::read(readyPipe[0], &c, 1), 1);
    ::close(readyPipe[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Tells the kill from a child that gave up with exit code 3 or 4.
    ASSERT_TRUE(WIFSIGNALED(status));
    TileCache cache;
    const auto reopened = cache.open(file, QString(), QString());
    ASSERT_TRUE(reopened) << reopened.problem().text();
    const auto totals = cache.totals();
    ASSERT_TRUE(totals) << totals.problem().text();
    EXPECT_GE(totals->tiles, 21);
    // A tile cut short would break this equality: 21 tiles must hold exactly 420000 bytes.
    EXPECT_EQ(totals->bytes, totals->tiles * 20000);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // SQLite answers with the single row "ok" only when it finds no damage.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Trimmed to a limit: the least recently drawn tiles go first, the tiles kept for offline
// use never, and what goes goes whole (tile, cache fields, use); the order of use survives a
// reopening, which a second connection sees.
TEST(TileCacheTest, TrimsTheLeastRecentlyUsedButNeverTheKeptTiles)
{
    roamtrace::test::ScratchDir dir;
    const QString file = qPath(dir, QStringLiteral("trim.mbtiles"));
    const QByteArray tenBytes = QByteArrayLiteral("0123456789");
    {
        TileCache view;
        ASSERT_TRUE(view.open(file, QStringLiteral("T"), QStringLiteral("t")));
        for (int x = 0; x < 6; ++x) {
            ASSERT_TRUE(view.store({ 5, x, 0 }, tenBytes, QByteArray(), 0));
        }
        // A download for offline use, on its own connection: tile 6 fetched, tile 0 already there.
        TileCache download;
        ASSERT_TRUE(download.open(file, QStringLiteral("T"), QStringLiteral("t")));
        // From here on what this connection stores is marked kept; tiles already there need the
        // explicit keep below.
        download.setKeepStored(true);
        ASSERT_TRUE(download.store({ 5, 6, 0 }, tenBytes, QByteArray(), 0));
        ASSERT_TRUE(download.keep({ { 5, 0, 0 } }));
        download.close();
        // Drawn since: 1 then 2, the last ones; 3, 4 and 5 not since they were stored.
        view.touch({ 5, 1, 0 });
        view.touch({ 5, 2, 0 });
        view.touch({ 5, 0, 0 }); // drawn again, still kept
    }
    TileCache cache;
    ASSERT_TRUE(cache.open(file, QStringLiteral("T"), QStringLiteral("t")));
    // Kept tiles do not count towards the limit: tiles 1 to 5 hold 50 bytes, so dropping tile 3
    // reaches 40. Counting tiles 0 and 6 as well would make it 70 bytes and cost three tiles.
    const auto first = cache.trim(40);
    ASSERT_TRUE(first) << first.problem().text();
    EXPECT_EQ(*first, 1); // five not kept, 50 bytes: the oldest goes
    EXPECT_FALSE(cache.contains({ 5, 3, 0 }));
    // Tiles 1, 2, 4 and 5 hold 40 bytes; 4 and 5, never touched, go before 1 and 2.
    const auto second = cache.trim(20);
    ASSERT_TRUE(second) << second.problem().text();
    EXPECT_EQ(*second, 2);
    struct Row {
        int x;
        bool there;
        bool kept;
    };
    for (const Row r : { Row{ 0, true, true }, Row{ 1, true, false }, Row{ 2, true, false }, Row{ 3, false, false },
             Row{ 4, false, false }, Row{ 5, false, false }, Row{ 6, true, true } }) {
        EXPECT_EQ(cache.contains({ 5, r.x, 0 }), r.there) << r.x;
        EXPECT_EQ(cache.isKept({ 5, r.x, 0 }), r.kept) << r.x;
        // The tiles were stored as fresh until 0, so at time -1 one is fresh exactly when its
        // cache fields still exist.
        EXPECT_EQ(cache.isFresh({ 5, r.x, 0 }, -1), r.there) << r.x; // no cache row left behind
    }
    // Nothing left but what is kept.
    const auto last = cache.trim(0);
    ASSERT_TRUE(last) << last.problem().text();
    // Tiles 1 and 2 go, while 0 and 6 stay although the limit is zero.
    EXPECT_EQ(*last, 2);
    const auto totals = cache.totals();
    ASSERT_TRUE(totals) << totals.problem().text();
    EXPECT_EQ(totals->tiles, 2);
    EXPECT_TRUE(cache.contains({ 5, 0, 0 }));
    EXPECT_TRUE(cache.contains({ 5, 6, 0 }));
}

} // namespace
