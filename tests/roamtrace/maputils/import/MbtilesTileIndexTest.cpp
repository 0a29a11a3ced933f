#include "roamtrace/maputils/import/MbtilesTileIndex.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace roamtrace::maputils {
namespace {

const unsigned char PNG[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
const unsigned char TEXT[] = { 'h', 'e', 'l', 'l', 'o' };

// Each row of the tiles table, kept or counted as corrupt; the levels in zoom order whatever
// the order of the rows.
TEST(MbtilesTileIndexTest, RowsOutsideTheirLevelOrNotImagesAreCorrupt)
{
    const struct {
        std::int64_t zoom, column, row;
        const unsigned char* head;
        int bytes;
        bool kept;
    } rows[] = {
        { 14, 8800, 10000, PNG, 8, true },
        { 3, 7, 0, PNG, 8, true },
        { 14, 8801, 9990, PNG, 8, true },
        { 24, (std::int64_t{ 1 } << 24) - 1, 0, PNG, 8, true },
        { 25, 0, 0, PNG, 8, false },
        { (std::int64_t{ 1 } << 32) + 5, 0, 0, PNG, 8, false }, // 5 once cut to 32 bits
        { -1, 0, 0, PNG, 8, false },
        { 3, 8, 0, PNG, 8, false },
        { 3, 0, -1, PNG, 8, false },
        { 3, 1, 1, TEXT, 5, false },
        { 3, 1, 1, nullptr, 0, false },
    };
    MbtilesTileIndex index;
    for (const auto& r : rows) {
        EXPECT_EQ(index.add(r.zoom, r.column, r.row, r.head, r.bytes), r.kept) << r.zoom << "/" << r.column;
    }
    ASSERT_EQ(index.levels().size(), 3u);
    EXPECT_EQ(index.levels()[0].zoom, 3);
    EXPECT_EQ(index.levels()[1].zoom, 14);
    EXPECT_EQ(index.levels()[1].minRow, 9990);
    EXPECT_EQ(index.levels()[1].maxRow, 10000);
    EXPECT_EQ(index.levels()[2].zoom, 24);
    EXPECT_EQ(index.corruptCount(), 7);
    EXPECT_EQ(index.describeCorrupt(), "25/0/0, 4294967301/0/0, -1/0/0, 3/8/0, 3/0/-1, 3/1/1, 3/1/1");
}

} // namespace
} // namespace roamtrace::maputils
