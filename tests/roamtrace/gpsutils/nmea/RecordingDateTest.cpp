#include "roamtrace/gpsutils/nmea/RecordingDate.h"

#include <gtest/gtest.h>

#include <chrono>

namespace roamtrace::gpsutils {
namespace {

using namespace std::chrono;

TEST(RecordingDateTest, MidnightsAreCountedAndADateDatesTheEpochsBeforeIt)
{
    RecordingDate d;
    EXPECT_EQ(d.enter(235958), 0);
    EXPECT_FALSE(d.dayOf(0).has_value());
    EXPECT_EQ(d.enter(235959.5), 0);
    EXPECT_EQ(d.enter(235959), 0) << "a little back is no new day";
    EXPECT_EQ(d.enter(1), 1);
    EXPECT_EQ(d.enter(120000), 1);
    EXPECT_EQ(d.enter(1), 1) << "back by less than 12 hours";
    d.dated(sys_days(year(2010) / 1 / 1), 1);
    EXPECT_EQ(d.dayOf(0), sys_days(year(2009) / 12 / 31));
    EXPECT_EQ(d.dayOf(1), sys_days(year(2010) / 1 / 1));
    EXPECT_EQ(d.firstDay(), sys_days(year(2009) / 12 / 31));
    // A later date re-anchors the count; the first day stays what the first date gave.
    d.dated(sys_days(year(2010) / 1 / 5), 1);
    EXPECT_EQ(d.dayOf(1), sys_days(year(2010) / 1 / 5));
    EXPECT_EQ(d.firstDay(), sys_days(year(2009) / 12 / 31));

    // A presumed first day stands for the stream's start, across restarts.
    RecordingDate p;
    p.presume(sys_days(year(2012) / 7 / 4));
    p.enter(235959);
    EXPECT_EQ(p.dayOf(p.enter(0)), sys_days(year(2012) / 7 / 5));
    p.restart();
    EXPECT_EQ(p.enter(100000), 0);
    EXPECT_EQ(p.dayOf(0), sys_days(year(2012) / 7 / 4));
}

} // namespace
} // namespace roamtrace::gpsutils
