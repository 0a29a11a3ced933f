#include "runtime/MemoryLoad.h"

#include <gtest/gtest.h>

using ivu::MemoryLoad;

namespace {

TEST(MemoryLoadTest, LoadFromMeminfo)
{
    struct Row {
        const char* text;
        int percent;
    };
    const Row rows[] = {
        { "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n", 75 },
        { "MemTotal: 1000 kB\nMemAvailable: 100 kB\n", 90 },
        { "MemAvailable: 100 kB\nMemTotal: 1000 kB", 90 },
        { "MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 0 },
        { "MemTotal: 1000 kB\nMemFree: 100 kB\n", -1 },
        { "", -1 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(MemoryLoad::fromMeminfo(row.text), row.percent) << row.text;
    const int now = MemoryLoad::percent();
    EXPECT_TRUE(now >= 0 && now <= 100) << now;
}

} // namespace
