#include "roamtrace/gpsutils/formats/LineRanges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

TEST(LineRangesTest, NamesRunsOfLinesAndCountsThoseItDoesNotKeep)
{
    struct Case {
        std::vector<std::size_t> lines;
        std::string said;
    };
    std::vector<std::size_t> hundred;
    for (std::size_t n = 1; n <= 100; ++n) {
        hundred.push_back(n);
    }
    std::vector<std::size_t> scattered = hundred;
    for (std::size_t n : { 205, 300, 301, 302, 400, 402, 500, 600 }) {
        scattered.push_back(n);
    }
    const Case cases[] = {
        { { 4 }, "line 4" },
        { { 4, 5 }, "lines 4 and 5" },
        { { 4, 9, 12 }, "lines 4, 9 and 12" },
        { hundred, "lines 1 to 100" },
        { { 1, 2, 3, 205 }, "lines 1 to 3 and 205" },
        // Five runs are named; the rest are counted.
        { scattered, "108 lines (the first 1 to 100, 205, 300 to 302, 400, 402 ...)" },
    };
    for (const Case& c : cases) {
        LineRanges r;
        for (const std::size_t n : c.lines) {
            r.add(n);
        }
        EXPECT_EQ(r.count(), c.lines.size());
        EXPECT_EQ(r.describe(), c.said);
    }
    LineRanges r;
    EXPECT_TRUE(r.empty());
    r.add(3);
    r.clear();
    r.add(7);
    EXPECT_EQ(r.describe(), "line 7");
}

} // namespace
} // namespace roamtrace::gpsutils
