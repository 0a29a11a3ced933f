#include "roamtrace/maputils/online/TileDownload.h"

#include "roamtrace/maputils/model/TileCache.h"
#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/LoopbackTileServer.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <set>

namespace {

using roamtrace::maputils::TileCache;
using roamtrace::maputils::TileDownload;
using roamtrace::maputils::TileSource;
using roamtrace::test::qPath;
using roamtrace::testing::LoopbackTileServer;

// A valley near 46.6 N 8.0 E, as the demo outing's.
constexpr double S = 46.60, W = 8.00, N = 46.64, E = 8.08;

TEST(TileDownloadTest, FetchesTheMissingTilesAndResumesWithoutAskingTwice)
{
    roamtrace::maputils::test::ensureGuiApp();
    roamtrace::test::ScratchDir dir;
    LoopbackTileServer server;
    const QString out = qPath(dir, QStringLiteral("valley.mbtiles"));
    const TileSource source = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    TileDownload download(source, out);
    download.setArea(S, W, N, E);
    download.setZooms(12, 14);
    auto plan = download.plan();
    ASSERT_TRUE(plan) << plan.problem().text();
    ASSERT_TRUE(plan->refusal.isEmpty());
    const auto total = static_cast<std::int64_t>(plan->tiles.size());
    EXPECT_EQ(plan->missing, total);
    EXPECT_EQ(plan->estimatedBytes, total * TileDownload::TYPICALTILEBYTES);

    // Canceled once a few tiles are in.
    server.delayMs = 20;
    {
        ivu::Job job;
        QSignalSpy progress(&job, &ivu::Job::progress);
        QSignalSpy finished(&job, &ivu::Job::finished);
        ASSERT_TRUE(job.start([&](ivu::Job::Control& c) { download.run(c); }));
        while (server.served() < 4 && finished.isEmpty()) {
            ASSERT_TRUE(progress.wait(10000) || !finished.isEmpty());
        }
        job.cancel();
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(10000));
        EXPECT_TRUE(download.outcome().canceled);
        EXPECT_TRUE(download.outcome().error.isEmpty()) << download.outcome().error.toStdString();
    }
    plan = download.plan();
    ASSERT_TRUE(plan) << plan.problem().text();
    EXPECT_LT(plan->missing, total);
    server.delayMs = 0;
    ivu::Job again;
    ASSERT_TRUE(again.start([&](ivu::Job::Control& c) { download.run(c); }));
    again.wait();
    EXPECT_EQ(download.outcome().failed, 0) << download.outcome().failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(download.outcome().alreadyThere + download.outcome().fetched, total);
    plan = download.plan();
    ASSERT_TRUE(plan) << plan.problem().text();
    EXPECT_EQ(plan->missing, 0);
    // Each tile answered once over both runs.
    std::set<std::string> answered;
    for (const auto& r : server.log()) {
        if (r.status == 200) {
            EXPECT_TRUE(answered.insert(r.path).second) << r.path;
        }
    }
    EXPECT_EQ(static_cast<std::int64_t>(answered.size()), total);
    EXPECT_LE(server.peakConnections(), 2);
}

TEST(TileDownloadTest, ARefusedDownloadSendsNoRequest)
{
    roamtrace::maputils::test::ensureGuiApp();
    roamtrace::test::ScratchDir dir;
    LoopbackTileServer server;
    // A source with OpenStreetMap's rules, served from the loopback.
    TileSource source = TileSource::fromTemplate(QString::fromStdString(server.tileTemplate()));
    const TileSource osm = TileSource::openStreetMap();
    source.bulkDownload = osm.bulkDownload;
    source.tileLimit = osm.tileLimit;
    source.limitZoom = osm.limitZoom;
    source.rulesNote = osm.rulesNote;
    TileDownload download(source, qPath(dir, QStringLiteral("big.mbtiles")));
    download.setArea(S, W, N, E);
    download.setZooms(13, 17);
    auto plan = download.plan();
    ASSERT_TRUE(plan) << plan.problem().text();
    EXPECT_TRUE(plan->refusal.contains(QStringLiteral("at most 250 tiles at zoom 13 or more")))
        << plan->refusal.toStdString();
    ivu::Job job;
    ASSERT_TRUE(job.start([&](ivu::Job::Control& c) { download.run(c); }));
    job.wait();
    EXPECT_TRUE(download.outcome().error.startsWith(QStringLiteral("download refused: ")))
        << download.outcome().error.toStdString();
    EXPECT_TRUE(server.log().empty());
    EXPECT_FALSE(QFileInfo::exists(qPath(dir, QStringLiteral("big.mbtiles"))));
    // Area and zoom faults are errors in words.
    download.setZooms(9, 3);
    plan = download.plan();
    ASSERT_FALSE(plan);
    EXPECT_NE(plan.problem().text().find("zoom range"), std::string::npos) << plan.problem().text();
    download.setZooms(3, 9);
    download.setArea(50, 8, 46, 9);
    plan = download.plan();
    ASSERT_FALSE(plan);
    EXPECT_NE(plan.problem().text().find("south,west,north,east"), std::string::npos) << plan.problem().text();
}

} // namespace
