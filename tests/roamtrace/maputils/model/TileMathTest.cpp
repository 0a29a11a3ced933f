#include "roamtrace/maputils/model/TileMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using roamtrace::maputils::TileId;
using roamtrace::maputils::TileMath;

// Tiles of well-known places (the numbers every slippy-map page gives) and their quadkeys.
TEST(TileMathTest, PositionsFallInTheirTiles)
{
    struct Row {
        double lat, lon;
        int zoom;
        std::int64_t x, y;
        const char* quadkey;
    };
    const Row rows[] = {
        { 0.0, 0.0, 0, 0, 0, "" },
        { 51.5074, -0.1278, 10, 511, 340, "0313131311" }, // London
        { 46.0207, 7.7491, 13, 4272, 2913, "1202212310002" }, // Zermatt
        { -33.8688, 151.2093, 12, 3768, 2457, "311230133002" }, // Sydney
        { 85.2, 180.0, 3, 7, 0, "111" }, // beyond the square: clamped, last column
        { -89.0, -180.0, 2, 0, 3, "22" },
    };
    for (const Row& r : rows) {
        const TileId t = TileMath::tileAt(r.lat, r.lon, r.zoom);
        EXPECT_EQ(t.x, r.x) << r.lat << " " << r.lon;
        EXPECT_EQ(t.y, r.y) << r.lat << " " << r.lon;
        EXPECT_EQ(TileMath::quadkey(t).toStdString(), r.quadkey);
        TileId back;
        ASSERT_TRUE(TileMath::fromQuadkey(QString::fromLatin1(r.quadkey), back));
        EXPECT_EQ(back, t);
    }
    TileId untouched{ 5, 1, 1 };
    for (const char* bad : { "0124", "x", "0000000000000000000000000" }) {
        EXPECT_FALSE(TileMath::fromQuadkey(QString::fromLatin1(bad), untouched)) << bad;
    }
    EXPECT_EQ(untouched, (TileId{ 5, 1, 1 }));
}

TEST(TileMathTest, TileCornersGoBackToTheirPositions)
{
    for (const double lat : { -80.0, -45.5, 0.0, 12.25, 60.0, 84.9 }) {
        for (const double lon : { -179.9, -30.0, 0.0, 7.7, 179.9 }) {
            const double x = TileMath::lonToTileX(lon, 15);
            const double y = TileMath::latToTileY(lat, 15);
            EXPECT_NEAR(TileMath::tileXToLon(x, 15), lon, 1e-9);
            EXPECT_NEAR(TileMath::tileYToLat(y, 15), lat, 1e-9);
        }
    }
    EXPECT_NEAR(TileMath::tileYToLat(0, 4), TileMath::MAXLAT, 1e-9);
}

TEST(TileMathTest, AreasCountTheirTilesAcrossTheAntimeridian)
{
    std::vector<TileId> tiles;
    TileMath::areaTiles(45.9, 7.6, 46.1, 7.9, 12, tiles);
    EXPECT_EQ(static_cast<std::int64_t>(tiles.size()), TileMath::areaCount(45.9, 7.6, 46.1, 7.9, 12));
    EXPECT_EQ(tiles.front(), TileMath::tileAt(46.1, 7.6, 12));
    EXPECT_EQ(tiles.back(), TileMath::tileAt(45.9, 7.9, 12));
    // West of east across 180: the columns at both ends of the world, none between.
    tiles.clear();
    TileMath::areaTiles(-10, 170, 10, -170, 4, tiles);
    EXPECT_EQ(TileMath::areaCount(-10, 170, 10, -170, 4), 4);
    for (const TileId& t : tiles) {
        EXPECT_TRUE(t.x == 0 || t.x == 15) << t.x;
    }
    EXPECT_EQ(TileMath::areaCount(-90, -180, 90, 180, 3), 64);
}

TEST(TileMathTest, CorridorHoldsEveryTileNearThePathAndNoFarOne)
{
    // A path 20 km east along 46 N, a corridor of 500 m each side, at zoom 14 (tiles ~1.7 km).
    const std::vector<TileMath::Position> path = { { 46.0, 7.0 }, { 46.0, 7.26 } };
    std::vector<TileId> tiles;
    TileMath::corridorTiles(path, 500, 14, tiles);
    ASSERT_FALSE(tiles.empty());
    EXPECT_TRUE(std::is_sorted(tiles.begin(), tiles.end()));
    EXPECT_EQ(std::adjacent_find(tiles.begin(), tiles.end()), tiles.end());
    // Every point of the corridor's edges lies in a listed tile.
    const double dLat = 500.0 / 6378137.0 * 180.0 / M_PI;
    for (double lon = 7.0; lon <= 7.26; lon += 0.001) {
        for (const double lat : { 46.0 - dLat, 46.0, 46.0 + dLat }) {
            EXPECT_TRUE(std::binary_search(tiles.begin(), tiles.end(), TileMath::tileAt(lat, lon, 14)))
                << lat << " " << lon;
        }
    }
    // Nothing two tiles away from the path.
    const std::int64_t row = TileMath::tileAt(46.0, 7.1, 14).y;
    for (const TileId& t : tiles) {
        EXPECT_LE(std::llabs(t.y - row), 1) << t.x << "/" << t.y;
    }
}

} // namespace
