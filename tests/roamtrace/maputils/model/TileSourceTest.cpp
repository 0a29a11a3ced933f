#include "roamtrace/maputils/model/TileSource.h"
#include "roamtrace/maputils/model/TileMath.h"

#include <gtest/gtest.h>

namespace {

using roamtrace::maputils::TileId;
using roamtrace::maputils::TileMath;
using roamtrace::maputils::TileSource;

TEST(TileSourceTest, TemplatesNameTheTile)
{
    TileSource s = TileSource::fromTemplate(QStringLiteral("https://{s}.tiles.example.org/{z}/{x}/{y}.png?k={q}"));
    EXPECT_EQ(s.problem(), QString());
    EXPECT_EQ(s.url({ 3, 5, 2 }),
        QStringLiteral("https://b.tiles.example.org/3/5/2.png?k=%1").arg(TileMath::quadkey({ 3, 5, 2 })));
    // The same tile always on the same sub-domain.
    EXPECT_EQ(s.url({ 3, 5, 2 }), s.url({ 3, 5, 2 }));
    EXPECT_EQ(s.url({ 3, 6, 2 }).left(10), QStringLiteral("https://c."));
    EXPECT_EQ(s.connections, 2);
    EXPECT_EQ(s.minCacheSeconds, TileSource::SEVENDAYS);
    EXPECT_EQ(s.attribution, QStringLiteral("a.tiles.example.org"));
    for (const char* bad : { "https://example.org/tile.png", "ftp://example.org/{z}/{x}/{y}", "{z}/{x}/{y}.png" }) {
        EXPECT_FALSE(TileSource::fromTemplate(QString::fromLatin1(bad)).problem().isEmpty()) << bad;
    }
}

TEST(TileSourceTest, OpenStreetMapRefusesBulkDownloadsWithItsReason)
{
    const TileSource osm = TileSource::openStreetMap();
    EXPECT_EQ(osm.connections, 2);
    EXPECT_FALSE(osm.bulkDownload);
    EXPECT_EQ(osm.attribution, QStringLiteral("\u00a9 OpenStreetMap contributors"));
    std::vector<TileId> tiles;
    TileMath::areaTiles(46.0, 7.70, 46.03, 7.76, 15, tiles); // a village at 15: few tiles
    ASSERT_LE(tiles.size(), 250u);
    EXPECT_EQ(osm.downloadRefusal(tiles), QString());
    tiles.clear();
    TileMath::areaTiles(45.9, 7.5, 46.2, 8.0, 15, tiles);
    ASSERT_GT(tiles.size(), 250u);
    const QString why = osm.downloadRefusal(tiles);
    EXPECT_TRUE(why.contains(QStringLiteral("250 tiles at zoom 13"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("tile usage policy"))) << why.toStdString();
    // The same host under another name or as a bare template keeps the rules.
    const TileSource bare = TileSource::fromTemplate(QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png"));
    EXPECT_FALSE(bare.bulkDownload);
    EXPECT_FALSE(bare.downloadRefusal(tiles).isEmpty());
    // Many tiles below zoom 13 are allowed by the rule.
    tiles.clear();
    TileMath::areaTiles(40, 0, 50, 20, 9, tiles);
    ASSERT_GT(tiles.size(), 250u);
    EXPECT_EQ(osm.downloadRefusal(tiles), QString());
    // Zoom levels the source has not.
    EXPECT_FALSE(TileSource::openTopoMap().downloadRefusal({ { 18, 1, 1 } }).isEmpty());
}

} // namespace
