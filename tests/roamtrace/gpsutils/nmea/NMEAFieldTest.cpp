#include "roamtrace/gpsutils/nmea/NMEAField.h"

#include <gtest/gtest.h>

#include <chrono>

namespace roamtrace::gpsutils {
namespace {

using State = NMEAField::State;
using namespace std::chrono;

TEST(NMEAFieldTest, TimesDatesAndAnglesOfTheirFormOnly)
{
    struct TimeCase {
        const char* field;
        State state;
        double hhmmss;
    };
    const TimeCase times[] = {
        { "123519", State::Value, 123519.0 },
        { "123519.50", State::Value, 123519.5 },
        { "235960.99", State::Value, 235960.99 },
        { "", State::Empty, 0.0 },
        { "222515.x", State::Bad, 0.0 },
        { "222521.0 ", State::Bad, 0.0 },
        { " 222521", State::Bad, 0.0 },
        { "22252", State::Bad, 0.0 },
        { "222521.", State::Bad, 0.0 },
        { "240000", State::Bad, 0.0 },
        { "126000", State::Bad, 0.0 },
        { "123561", State::Bad, 0.0 },
        { "-12351", State::Bad, 0.0 },
        { "1235191", State::Bad, 0.0 },
    };
    for (const TimeCase& c : times) {
        double t = -1.0;
        EXPECT_EQ(NMEAField::timeOfDay(c.field, t), c.state) << c.field;
        if (c.state == State::Value) {
            EXPECT_DOUBLE_EQ(t, c.hhmmss) << c.field;
        }
    }

    struct DateCase {
        const char* field;
        State state;
        sys_days day;
    };
    const DateCase dates[] = {
        { "140305", State::Value, sys_days(year(2005) / 3 / 14) },
        { "070898", State::Value, sys_days(year(1998) / 8 / 7) }, // 80 to 99: the 20th century
        { "010180", State::Value, sys_days(year(1980) / 1 / 1) },
        { "311279", State::Value, sys_days(year(2079) / 12 / 31) },
        { "290204", State::Value, sys_days(year(2004) / 2 / 29) },
        { "", State::Empty, {} },
        { "290203", State::Bad, {} },
        { "310205", State::Bad, {} },
        { "2208-1", State::Bad, {} },
        { "001205", State::Bad, {} },
        { "141305", State::Bad, {} },
        { "14035", State::Bad, {} },
        { "1403050", State::Bad, {} },
        { "14 305", State::Bad, {} },
    };
    for (const DateCase& c : dates) {
        sys_days d{};
        EXPECT_EQ(NMEAField::date(c.field, d), c.state) << c.field;
        if (c.state == State::Value) {
            EXPECT_EQ(d, c.day) << c.field;
        }
    }

    struct AngleCase {
        const char* field;
        double max;
        State state;
        double degrees;
    };
    const AngleCase angles[] = {
        { "4807.038", 90.0, State::Value, 48.1173 },
        { "01131.000", 180.0, State::Value, 11.516666667 },
        { "9000.000", 90.0, State::Value, 90.0 },
        { "", 90.0, State::Empty, 0.0 },
        { "46.37.29", 90.0, State::Bad, 0.0 },
        { "nan", 90.0, State::Bad, 0.0 },
        { "4637.29O6", 90.0, State::Bad, 0.0 },
        { "-4807.038", 90.0, State::Bad, 0.0 },
        { "9000.001", 90.0, State::Bad, 0.0 },
        { "4860.000", 90.0, State::Bad, 0.0 },
        { "1e3", 90.0, State::Bad, 0.0 },
        { "18000.001", 180.0, State::Bad, 0.0 },
    };
    for (const AngleCase& c : angles) {
        double d = -1.0;
        EXPECT_EQ(NMEAField::angle(c.field, c.max, d), c.state) << c.field;
        if (c.state == State::Value) {
            EXPECT_NEAR(d, c.degrees, 1e-9) << c.field;
        }
    }

    double v = 0.0;
    EXPECT_EQ(NMEAField::decimal("nan", -1e6, 1e6, v), State::Bad);
    EXPECT_EQ(NMEAField::decimal("545.4", -1e6, 1e6, v), State::Value);
    EXPECT_DOUBLE_EQ(v, 545.4);
    double sign = 0.0;
    EXPECT_EQ(NMEAField::hemisphere("S", 'N', 'S', sign), State::Value);
    EXPECT_EQ(sign, -1.0);
    EXPECT_EQ(NMEAField::hemisphere("NS", 'N', 'S', sign), State::Bad);
    EXPECT_EQ(NMEAField::hemisphere("", 'N', 'S', sign), State::Empty);
}

} // namespace
} // namespace roamtrace::gpsutils
