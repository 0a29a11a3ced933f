#include "roamtrace/gpsutils/io/Converters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

std::string writeInt(int width, int value)
{
    char buf[32];
    const int n = Converters::writeIntInBuffer(buf, 0, width, value);
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string writeDbl(int width, int decimals, double value)
{
    char buf[32];
    const int n = Converters::writeDblInBuffer(buf, 0, width, decimals, value);
    return std::string(buf, static_cast<std::size_t>(n));
}

TEST(ConvertersTest, WriteIntInBufferSignPaddingAndSaturation)
{
    struct Case {
        int width;
        int value;
        const char* text;
    };
    const Case cases[] = {
        { 2, 31, " 31" },
        { 2, 5, " 05" },
        { 2, -3, "-03" },
        { 5, 123, " 00123" },
        { 5, 100000, " 99999" },
        { 5, 99999, " 99999" },
        { 5, -7, "-00007" },
        { 0, 7, " 7" },
        { 0, 12, " 9" },
        { 10, -2147483647 - 1, "-2147483648" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeInt(c.width, c.value), c.text) << c.width << " " << c.value;
    }
}

TEST(ConvertersTest, WriteIntInBufferStopsAtTheEndOfTheArray)
{
    char buf[4] = { 'x', 'x', 'x', 'x' };
    EXPECT_EQ(Converters::writeIntInBuffer(buf, 1, 5, 12345), 4);
    EXPECT_EQ(std::string(buf, 4), "x 12");
    EXPECT_EQ(Converters::writeIntInBuffer(buf, 4, 5, 1), 4); // nothing fits
}

TEST(ConvertersTest, WriteDblInBufferRoundsAndSaturates)
{
    struct Case {
        int width;
        int decimals;
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 9, 6, 48.858, " 48.858000" },
        { 10, 6, 2.2945, " 002.294500" },
        { 7, 1, 35.0, " 00035.0" },
        { 9, 2, 448251.59, " 448251.59" },
        { 10, 2, 5411910.45, " 5411910.45" },
        { 10, 3, 123519.0, " 123519.000" },
        { 5, 1, 12.3, " 012.3" },
        { 5, 1, -1.0, "-001.0" },
        { 10, 1, 12345.6, " 00012345.6" },
        { 7, 1, 12.3, " 00012.3" },
        { 6, 1, 35.0, " 0035.0" },
        { 9, 3, 12.3456, " 00012.346" },
        // rounding carries into a saturated integer part
        { 5, 1, 999.96, " 999.0" },
        { 5, 1, 0.05, " 000.1" },
        { 5, 1, -0.05, "-000.1" },
        { 9, 6, -0.0000001, "-00.000000" },
        { 6, 1, 12345.6, " 9999.6" },
        // beyond 2^31 - 1 the magnitude saturates; NaN writes zeros
        { 10, 1, 1e300, " 99999999.7" },
        { 5, 1, std::numeric_limits<double>::quiet_NaN(), " 000.0" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(writeDbl(c.width, c.decimals, c.value), c.text) << c.width << "," << c.decimals << " " << c.value;
    }
}

struct ParseResult {
    double values[4] = { -9, -9, -9, -9 };
    int integers[2] = { -9, -9 };
    char chars[2] = { '?', '?' };
};

ParseResult parse(const char* code, std::string_view bytes)
{
    ParseResult r;
    Converters::parseCSVSentence(code, bytes, 0, static_cast<int>(bytes.size()) - 1, r.values, r.integers, r.chars);
    return r;
}

TEST(ConvertersTest, ParseCSVSentenceFields)
{
    ParseResult r = parse("VIC", "-12.5,+7,N");
    EXPECT_DOUBLE_EQ(r.values[0], -12.5);
    EXPECT_EQ(r.integers[0], 7);
    EXPECT_EQ(r.chars[0], 'N');

    r = parse("VIC", ",,");
    EXPECT_EQ(r.values[0], 0.0);
    EXPECT_EQ(r.integers[0], 0);
    EXPECT_EQ(r.chars[0], ' ');

    r = parse("VIC", "1,2"); // the character slot is not reached and keeps its contents
    EXPECT_EQ(r.values[0], 1.0);
    EXPECT_EQ(r.integers[0], 2);
    EXPECT_EQ(r.chars[0], '?');

    r = parse("VV", "1,2,3");
    EXPECT_EQ(r.values[0], 1.0);
    EXPECT_EQ(r.values[1], 2.0);
    EXPECT_EQ(r.values[2], -9.0);

    r = parse("VVV", "4916.45,-.5, 00035.0");
    EXPECT_NEAR(r.values[0], 4916.45, 1e-9);
    EXPECT_DOUBLE_EQ(r.values[1], -0.5);
    EXPECT_DOUBLE_EQ(r.values[2], 35.0);

    // A trailing comma gives one more, empty, field; other letters skip one byte.
    r = parse("VXI", "3,");
    EXPECT_EQ(r.values[0], 3.0);
    EXPECT_EQ(r.integers[0], -9);
    r = parse("VV", "3,");
    EXPECT_EQ(r.values[1], 0.0);

    // The zone field " 31U" and its comma take exactly three character slots.
    double v[2] = {};
    int iv[1] = {};
    char cv[3] = {};
    const std::string_view zone = " 31U, 448251.59";
    Converters::parseCSVSentence("CCCV", zone, 0, static_cast<int>(zone.size()) - 1, v, iv, cv);
    EXPECT_EQ(std::string(cv, 3), " 1 ");
    EXPECT_NEAR(v[0], 448251.59, 1e-6);
}

TEST(ConvertersTest, ParseCSVSentenceNeverLeavesItsArrays)
{
    // More letters than slots, a range past the bytes, and a long integer that wraps.
    double v[1] = {};
    int iv[1] = {};
    char cv[1] = {};
    const std::string_view bytes = "1,2,99999999999999,x,y";
    Converters::parseCSVSentence("VVIICC", bytes, 0, 1000, v, iv, cv);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(cv[0], 'y'); // the second 'I' took "x"
    v[0] = 5;
    Converters::parseCSVSentence("VIC", bytes, 5, 2, v, iv, cv); // a reversed range reads nothing
    EXPECT_EQ(v[0], 5.0);
}

TEST(ConvertersTest, HexConversions)
{
    EXPECT_EQ(Converters::valByteHex(std::string_view("4A"), 0, 2), 74);
    EXPECT_EQ(Converters::valByteHex(std::string_view("4a"), 0, 2), 106);
    EXPECT_EQ(Converters::valByteHex(std::string_view("*7F"), 1, 2), 127);
    char buf[6] = { 'x', 'x', 'x', 'x', 'x', 'x' };
    Converters::intToHexBytes(1000, buf, 1, 4);
    EXPECT_EQ(std::string(buf, 6), "x03E8x");
}

TEST(ConvertersTest, NmeaDegrees)
{
    EXPECT_NEAR(Converters::nMEA2Deg(4916.45), 49.274166666666666, 1e-12);
    EXPECT_NEAR(Converters::nMEA2Deg(12311.12), 123.18533333333333, 1e-12);
    EXPECT_NEAR(Converters::nMEA2Deg(-4916.45), -49.274166666666666, 1e-12);
    EXPECT_EQ(Converters::nMEA2Deg(0.0), 0.0);
}

TEST(ConvertersTest, DisplayFormats)
{
    struct Case {
        std::string got;
        const char* want;
    };
    const UnitSystem& km = UnitSystem::of(UnitSystem::METRIC);
    const std::vector<Case> kmCases = {
        { Converters::ddmmss(48.858, Converters::DDMMSS_LAT),
            "48\xC2\xB0"
            "51'28.79\"N" },
        { Converters::ddmmss(2.2945, Converters::DDMMSS_LON),
            "002\xC2\xB0"
            "17'40.20\"E" },
        { Converters::ddmmss(-33.8568, Converters::DDMMSS_LAT),
            "33\xC2\xB0"
            "51'24.47\"S" },
        { Converters::ddmmss(0.0, Converters::DDMMSS_LAT),
            "00\xC2\xB0"
            "00'00.00\"N" },
        { Converters::ddmmss(-0.5, Converters::DDMMSS_LON),
            "000\xC2\xB0"
            "30'00.00\"W" },
        { Converters::formatUTC(93519.99), "09:35:19" },
        { Converters::formatUTC(0.0), "00:00:00" },
        { Converters::formatUTC(235959.999), "23:59:59" },
        { Converters::formatDuration(3725), "001h02'05\"" },
        { Converters::formatDuration(59), "000h00'59\"" },
        { Converters::formatDuration(0), "000h00'00\"" },
        { Converters::formatDuration(3600.0 * 1000), "999h59'59\"" },
        { Converters::formatAltitude(35, km), " 0035.0 m" },
        { Converters::formatAltitude(-12.34, km), "-0012.3 m" },
        { Converters::formatHeading(123.7), "123\xC2\xB0" },
        { Converters::formatDistance(12345.6, km), " 00012.346 km" },
        { Converters::formatSpeed(12.34, km), "12.3 km/h" },
        { Converters::formatSpeed(5, km), "5.0 km/h" },
        { Converters::formatSpeed(-1, km), "-1.0 km/h" },
        { Converters::formatSpeed(-0.05, km), "0.0 km/h" },
    };
    for (const Case& c : kmCases) {
        EXPECT_EQ(c.got, c.want);
    }
    const UnitSystem& nm = UnitSystem::of(UnitSystem::NAUTICAL);
    EXPECT_EQ(Converters::formatDistance(12345.6, nm), " 00006.666 Nm");
    EXPECT_EQ(Converters::formatSpeed(18.52, nm), "10.0 Kt");
    EXPECT_EQ(Converters::formatAltitude(35, nm), " 0035.0 m"); // altitudes stay in metres at sea
    const UnitSystem& mi = UnitSystem::of(UnitSystem::IMPERIAL);
    EXPECT_EQ(Converters::formatDistance(16093.44, mi), " 00010.000 mi");
    EXPECT_EQ(Converters::formatSpeed(16.09344, mi), "10.0 mph");
    EXPECT_EQ(Converters::formatAltitude(35, mi), " 00114.8 ft");
    EXPECT_EQ(Converters::formatAltitude(8848.86, mi), " 29031.7 ft"); // five digits of feet
}

// The rows of the table and the words that name them; an index no system has shows metric,
// as a settings file of a newer program would.
TEST(UnitSystemTest, TableRowsByIndexAndName)
{
    EXPECT_EQ(UnitSystem::of(UnitSystem::IMPERIAL).distanceUnit, "mi");
    EXPECT_EQ(UnitSystem::of(UnitSystem::NAUTICAL).speedUnit, "Kt");
    EXPECT_EQ(UnitSystem::of(7).index, UnitSystem::METRIC);
    EXPECT_EQ(UnitSystem::of(-1).index, UnitSystem::METRIC);
    EXPECT_EQ(UnitSystem::indexOf("imperial"), UnitSystem::IMPERIAL);
    EXPECT_EQ(UnitSystem::indexOf("nautical"), UnitSystem::NAUTICAL);
    EXPECT_EQ(UnitSystem::indexOf("Imperial"), std::nullopt);
    for (int i = 0; i < UnitSystem::COUNT; ++i) {
        const UnitSystem& u = UnitSystem::of(i);
        EXPECT_EQ(u.index, i);
        EXPECT_NEAR(u.speed(3.6) * u.kmhPerSpeedUnit, 3.6, 1e-12);
        // A speed unit is a distance unit per hour.
        EXPECT_NEAR(u.kmhPerSpeedUnit * 1000.0, u.metresPerDistanceUnit, 1e-9) << u.name;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
