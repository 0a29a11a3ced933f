#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include <gtest/gtest.h>

#include <chrono>

namespace roamtrace::gpsutils {
namespace {

using namespace std::chrono;

struct Calendar {
    int year, month, day, hour, minute, second, millis;
};

Calendar calendarOf(MeasuredPoint::Time t)
{
    const auto dayStart = floor<days>(t);
    const year_month_day ymd{ dayStart };
    const hh_mm_ss hms{ t - dayStart };
    return { static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
        static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(hms.hours().count()),
        static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
        static_cast<int>(hms.subseconds().count()) };
}

TEST(MeasuredPointTest, ComputeTimeFromDateAndTime)
{
    struct Case {
        int date;
        double time;
        Calendar want;
    };
    const Case cases[] = {
        { 140305, 123519.5, { 2005, 3, 14, 12, 35, 19, 500 } }, { 10100, 0.0, { 2000, 1, 1, 0, 0, 0, 0 } },
        { 311299, 235959.999, { 2099, 12, 31, 23, 59, 59, 999 } }, { 290204, 60000.25, { 2004, 2, 29, 6, 0, 0, 250 } },
        // out-of-range fields roll over rather than fail
        { 1305, 0.0, { 2005, 12, 31, 0, 0, 0, 0 } }, // day 0 of month 13 of 2005
    };
    for (const Case& c : cases) {
        MeasuredPoint p;
        p.date = c.date;
        p.time = c.time;
        p.computeTime();
        const Calendar got = calendarOf(p.measureTime);
        EXPECT_EQ(got.year, c.want.year) << c.date;
        EXPECT_EQ(got.month, c.want.month) << c.date;
        EXPECT_EQ(got.day, c.want.day) << c.date;
        EXPECT_EQ(got.hour, c.want.hour) << c.time;
        EXPECT_EQ(got.minute, c.want.minute) << c.time;
        EXPECT_EQ(got.second, c.want.second) << c.time;
        EXPECT_EQ(got.millis, c.want.millis) << c.time;
    }
}

TEST(MeasuredPointTest, TimeToIsExactAcrossMidnightAndYearEnd)
{
    MeasuredPoint before;
    before.date = 311205;
    before.time = 235959.0;
    before.computeTime();
    MeasuredPoint after;
    after.date = 10106;
    after.time = 1.0;
    after.computeTime();
    EXPECT_EQ(after.timeTo(before), 2.0);
    EXPECT_EQ(before.timeTo(after), -2.0);
}

TEST(MeasuredPointTest, NewPointTakesTheClockInUtc)
{
    const auto start = MeasuredPoint::now();
    MeasuredPoint p;
    const auto end = MeasuredPoint::now();
    EXPECT_GE(p.measureTime, start);
    EXPECT_LE(p.measureTime, end);
    // date and time agree with measureTime to the second
    MeasuredPoint q;
    q.date = p.date;
    q.time = p.time;
    q.computeTime();
    EXPECT_EQ(floor<seconds>(q.measureTime), floor<seconds>(p.measureTime));
    EXPECT_EQ(p.speed, -1.0);
    EXPECT_EQ(p.heading, -1.0);
    EXPECT_EQ(p.altGeoid, -1.0);
    EXPECT_FALSE(p.hasLatLon());
}

TEST(MeasuredPointTest, InitialiseKeepsTheQualityFields)
{
    MeasuredPoint p;
    p.lat = 10;
    p.speed = 5;
    p.satsInSolution = 7;
    p.hDOP = 1.5;
    p.vDOP = 2.5;
    p.isDifferential = true;
    p.initialise();
    EXPECT_FALSE(p.hasLatLon());
    EXPECT_EQ(p.speed, -1.0);
    EXPECT_EQ(p.satsInSolution, 7);
    EXPECT_EQ(p.hDOP, 1.5);
    EXPECT_EQ(p.vDOP, 2.5);
    EXPECT_TRUE(p.isDifferential);
}

TEST(MeasuredPointTest, CopyFromTakesOnlyMeasuredPoints)
{
    MeasuredPoint target;
    target.lat = 1;
    target.speed = 3;
    target.copyFrom(GeoPoint(50, 8, 100)); // a plain point changes nothing
    EXPECT_EQ(target.lat, 1.0);
    EXPECT_EQ(target.speed, 3.0);

    MeasuredPoint source;
    source.lat = 50;
    source.speed = 12;
    source.satsInSolution = 9;
    source.date = 140305;
    source.time = 123519.5;
    source.computeTime();
    target.copyFrom(source);
    EXPECT_EQ(target.lat, 50.0);
    EXPECT_EQ(target.speed, 12.0);
    EXPECT_EQ(target.satsInSolution, 9);
    EXPECT_EQ(target.measureTime, source.measureTime);
    target.date = 10100; // the copy's time is its own
    target.computeTime();
    EXPECT_NE(target.measureTime, source.measureTime);
    EXPECT_EQ(source.date, 140305);

    auto copy = source.getCopy();
    ASSERT_NE(copy->asMeasuredPoint(), nullptr);
    EXPECT_EQ(copy->asMeasuredPoint()->time, 123519.5);
}

TEST(MeasuredPointTest, DisplayForms)
{
    MeasuredPoint p;
    p.heading = 271.9;
    p.speed = 12.34;
    EXPECT_EQ(p.formatHeading(), "271\xC2\xB0");
    EXPECT_EQ(p.formatSpeed(UnitSystem::metric()), "12.3 km/h");
    EXPECT_EQ(p.formatSpeed(UnitSystem::of(UnitSystem::IMPERIAL)), "7.6 mph");
}

} // namespace
} // namespace roamtrace::gpsutils
