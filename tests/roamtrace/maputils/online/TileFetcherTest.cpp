#include "roamtrace/maputils/online/TileFetcher.h"

#include "roamtrace/maputils/model/TileCache.h"
#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/LoopbackTileServer.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <set>

namespace {

using roamtrace::maputils::TileCache;
using roamtrace::maputils::TileFetcher;
using roamtrace::maputils::TileId;
using roamtrace::maputils::TileSource;
using roamtrace::test::qPath;
using roamtrace::testing::LoopbackTileServer;

class TileFetcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        roamtrace::maputils::test::ensureGuiApp();
        ASSERT_NE(myServer.port(), 0);
        ASSERT_TRUE(myCache.open(qPath(myDir, QStringLiteral("cache.mbtiles")), QStringLiteral("loop"), QString()));
    }
    TileSource source(std::int64_t minCacheSeconds) const
    {
        TileSource s = TileSource::fromTemplate(QString::fromStdString(myServer.tileTemplate()));
        s.minCacheSeconds = minCacheSeconds;
        return s;
    }
    // Asks for the tiles and waits until the fetcher has nothing left.
    static void fetch(TileFetcher& f, const std::vector<TileId>& tiles)
    {
        QSignalSpy idle(&f, &TileFetcher::idle);
        bool asked = false;
        for (const TileId& t : tiles) {
            asked = f.request(t) || asked;
        }
        if (asked) {
            ASSERT_TRUE(idle.wait(20000));
        }
    }
    static std::vector<TileId> block(int n)
    {
        std::vector<TileId> tiles;
        for (int i = 0; i < n; ++i) {
            tiles.push_back({ 12, 2130 + i % 4, 1450 + i / 4 });
        }
        return tiles;
    }

    roamtrace::test::ScratchDir myDir;
    LoopbackTileServer myServer;
    TileCache myCache;
};

TEST_F(TileFetcherTest, EveryRequestIsPoliteAndNoTileIsAskedTwice)
{
    myServer.delayMs = 30; // long enough for a third request to overlap, were one sent
    TileFetcher f(source(TileSource::SEVENDAYS), myCache);
    QSignalSpy arrived(&f, &TileFetcher::tileArrived);
    fetch(f, block(12));
    EXPECT_EQ(arrived.count(), 12);
    // Asked again within their lifetime (max-age 0 from the server, 7 days from the source):
    // nothing goes out.
    fetch(f, block(12));
    const auto log = myServer.log();
    ASSERT_EQ(log.size(), 12u);
    std::set<std::string> paths;
    for (const auto& r : log) {
        EXPECT_EQ(r.userAgent, TileFetcher::userAgent().toStdString());
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(paths.insert(r.path).second) << r.path;
    }
    EXPECT_EQ(TileFetcher::userAgent(), QByteArrayLiteral("RoamTrace/2.0.3 (+http://roamtrace.example.org)"));
    EXPECT_LE(myServer.peakRequests(), 2);
    EXPECT_LE(myServer.peakConnections(), 2);
    EXPECT_EQ(myServer.peakRequests(), 2); // the limit is used, not undercut
    for (const TileId& t : block(12)) {
        EXPECT_TRUE(myCache.contains(t));
    }
}

TEST_F(TileFetcherTest, StaleTilesAreAskedConditionallyAndA304KeepsThem)
{
    TileFetcher f(source(0), myCache);
    fetch(f, block(3));
    TileCache::Entry before;
    ASSERT_TRUE(myCache.lookup(block(3)[0], before).value());
    QSignalSpy arrived(&f, &TileFetcher::tileArrived);
    fetch(f, block(3)); // max-age 0 and no minimum: stale at once
    EXPECT_EQ(arrived.count(), 3);
    const auto log = myServer.log();
    ASSERT_EQ(log.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i) {
        EXPECT_FALSE(log[i].ifNoneMatch.empty()) << log[i].path;
        EXPECT_EQ(log[i].status, 304);
    }
    TileCache::Entry after;
    ASSERT_TRUE(myCache.lookup(block(3)[0], after).value());
    EXPECT_EQ(after.data, before.data);
}

TEST_F(TileFetcherTest, TooManyRequestsWaitsForRetryAfter)
{
    myServer.tooManyFirst = 1;
    myServer.retryAfterSeconds = 1;
    // One connection, so that no second request is already on its way when the 429 comes.
    TileSource s = source(TileSource::SEVENDAYS);
    s.connections = 1;
    TileFetcher f(s, myCache);
    QSignalSpy failed(&f, &TileFetcher::tileFailed);
    fetch(f, block(2));
    EXPECT_EQ(failed.count(), 0);
    const auto log = myServer.log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].status, 429);
    // Nothing at all is asked while the server said to wait; the refused tile is asked first.
    EXPECT_GE(log[1].at - log[0].at, std::chrono::milliseconds(990));
    EXPECT_EQ(log[1].path, log[0].path);
    EXPECT_EQ(log[1].status, 200);
    EXPECT_EQ(log[2].status, 200);
}

TEST_F(TileFetcherTest, FailuresBackOffAndEndInWords)
{
    // A server that went away: every attempt fails, each after a longer pause.
    TileSource s = source(0);
    myServer.stop();
    TileFetcher f(s, myCache);
    f.setBackoff(20, 1000);
    f.setMaxAttempts(3);
    QSignalSpy failed(&f, &TileFetcher::tileFailed);
    fetch(f, { { 5, 1, 1 } });
    ASSERT_EQ(failed.count(), 1);
    const QString why = failed[0][1].toString();
    EXPECT_TRUE(why.contains(QStringLiteral("127.0.0.1"))) << why.toStdString();
    EXPECT_FALSE(myCache.contains({ 5, 1, 1 }));
}

} // namespace
