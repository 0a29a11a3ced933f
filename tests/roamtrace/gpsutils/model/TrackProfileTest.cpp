#include "MeasuredPointAt.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using test::at;

TEST(TrackProfileTest, ColumnsKeepEachColumnsExtremes)
{
    TrackProfile profile;
    // 1000 points 1 s apart along the equator; a spike of one point must survive decimation.
    for (int i = 0; i < 1000; ++i) {
        MeasuredPoint p = at(0.0, 0.0001 * i, i == 500 ? 900.0 : 100.0 + (i % 7), i, i % 50);
        profile.add(p, i == 0);
    }
    ASSERT_EQ(profile.size(), 1000u);
    double lo = 0, hi = 0;
    ASSERT_TRUE(profile.range(TrackProfile::Quantity::Altitude, lo, hi));
    EXPECT_DOUBLE_EQ(lo, 100.0);
    EXPECT_DOUBLE_EQ(hi, 900.0);
    EXPECT_DOUBLE_EQ(profile.axisLength(TrackProfile::Axis::Time), 999.0);

    std::vector<TrackProfile::Column> columns;
    profile.columns(TrackProfile::Axis::Distance, TrackProfile::Quantity::Altitude, 10, columns);
    ASSERT_EQ(columns.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(columns[k].has) << k;
        EXPECT_FLOAT_EQ(columns[k].min, 100.0F) << k;
        EXPECT_FLOAT_EQ(columns[k].max, k == 5 ? 900.0F : 106.0F) << k;
    }
    profile.columns(TrackProfile::Axis::Time, TrackProfile::Quantity::Speed, 4, columns);
    EXPECT_FLOAT_EQ(columns[0].min, 0.0F);
    EXPECT_FLOAT_EQ(columns[3].max, 49.0F);

    // More columns than points leaves columns empty; untimed points have no place in time.
    TrackProfile small;
    small.add(at(0, 0, 10, 0, 1), true);
    small.add(GeoPoint(0.0, 0.001, 20.0), false);
    small.add(at(0, 0.002, 30, 20, 1), false);
    small.columns(TrackProfile::Axis::Distance, TrackProfile::Quantity::Altitude, 100, columns);
    int filled = 0;
    for (const auto& col : columns) {
        filled += col.has ? 1 : 0;
    }
    EXPECT_EQ(filled, 3);
    EXPECT_TRUE(columns.back().has);
    EXPECT_FLOAT_EQ(columns.back().max, 30.0F);
    small.columns(TrackProfile::Axis::Time, TrackProfile::Quantity::Altitude, 100, columns);
    filled = 0;
    for (const auto& col : columns) {
        filled += col.has ? 1 : 0;
    }
    EXPECT_EQ(filled, 2);
}

} // namespace
} // namespace roamtrace::gpsutils
