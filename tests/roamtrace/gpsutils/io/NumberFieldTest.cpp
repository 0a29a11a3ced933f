#include "roamtrace/gpsutils/io/NumberField.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace roamtrace::gpsutils {
namespace {

// One line of a log walking north at about 48 km/h (a fix every 3 s, 40 m apart).
std::string walkLine(int i, const std::string& lat = "")
{
    TrackPoint p;
    p.lat = 46.101 + i * 0.00036;
    p.lon = 6.123456;
    p.altSeaLevel = 400;
    p.date = 140305;
    p.time = 120000 + i * 3;
    p.durationHere = i * 3;
    p.computeLatLonToUTMRef();
    char buf[256];
    std::string line(buf, static_cast<std::size_t>(p.formatInBuffer(buf)));
    if (!lat.empty()) {
        line.replace(0, lat.size(), lat);
    }
    return line;
}

TEST(NumberFieldTest, OnlyDigitsSignAndPointWithinRange)
{
    const struct {
        std::string_view field;
        std::optional<double> value; // absent: refused
    } rows[] = {
        { " 46.101000", 46.101 },
        { "-00.500000", -0.5 },
        { "+7", 7.0 },
        { "-.5", -0.5 },
        { "12.", 12.0 },
        { "  0035.0  ", 35.0 },
        { "-0.000", 0.0 },
        // One flipped bit: '0' (0x30) became '/' (0x2F), or '.' (0x2E) became '/'.
        { " 46.1/1000", std::nullopt },
        { " 46/101000", std::nullopt },
        // Letters typed for digits, and other bytes.
        { " 46.1O1000", std::nullopt },
        { " 4l.101000", std::nullopt },
        { " 46.10100 0", std::nullopt },
        { "46.101\t", std::nullopt },
        { std::string_view("46.1\0", 5), std::nullopt },
        // What strtod would take: no special values, no exponents, no hexadecimal.
        { "nan", std::nullopt },
        { "-nan", std::nullopt },
        { "inf", std::nullopt },
        { "infinity", std::nullopt },
        { "1e308", std::nullopt },
        { "4.6E1", std::nullopt },
        { "0x2E", std::nullopt },
        // Signs and points where no layout puts them.
        { "--46", std::nullopt },
        { "46-", std::nullopt },
        { "- 46", std::nullopt },
        { "4.6.1", std::nullopt },
        { "", std::nullopt },
        { " ", std::nullopt },
        { ".", std::nullopt },
        { "-", std::nullopt },
        // Out of the caller's range (here a latitude's).
        { "90.000001", std::nullopt },
        { "-146", std::nullopt },
        { "90", 90.0 },
    };
    for (const auto& r : rows) {
        const auto v = NumberField::decimal(r.field, -90.0, 90.0);
        ASSERT_EQ(v.has_value(), r.value.has_value()) << '"' << r.field << '"';
        if (v) {
            EXPECT_EQ(*v, *r.value) << r.field;
            EXPECT_FALSE(std::signbit(*v) && *v == 0.0) << r.field;
        }
    }
    EXPECT_EQ(NumberField::integer(" 00360", 0, 99999), 360);
    EXPECT_EQ(NumberField::integer("-00001", -1, 99999), -1);
    for (const char* bad : { "3.0", "1e3", "36O", "", "-", "100000", "-2", "99999999999999999999999" }) {
        EXPECT_FALSE(NumberField::integer(bad, -1, 99999)) << bad;
    }
    std::string_view f[3];
    EXPECT_EQ(NumberField::split("a,b,c,d", f), 3U);
    EXPECT_EQ(f[2], "c,d");
    EXPECT_EQ(NumberField::split("a,", f), 2U);
    EXPECT_EQ(f[1], "");
}

TEST(NumberFieldTest, ALogLineThatIsNoNumberIsSkippedAndNamedNeverMoved)
{
    // The reproductions: a flipped bit and a typo in the latitude of line 3, and
    // special values and exponents further on, in a log of a 48 km/h walk.
    const std::string bad[] = { " 46.1/1000", " 46.1O1000", "nan       ", " inf      ", " 4.6101e01" };
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += walkLine(i, i >= 2 && i < 7 ? bad[i - 2] : "");
    }
    TrackRecord tr;
    TrackLogReader reader(tr, TrackRecord::OPTION_SINGLETRACK);
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        ASSERT_TRUE(reader.addLine(std::string_view(text).substr(start, lf - start), true));
    }
    ASSERT_TRUE(reader.finish());
    EXPECT_EQ(reader.skippedCount(), 5U);
    EXPECT_EQ(
        TrackLogReader::describeLines(reader.firstSkippedLines(), reader.skippedCount()), "lines 3, 4, 5, 6 and 7");
    ASSERT_EQ(tr.size(), 7U);
    for (std::size_t i = 1; i < tr.size(); ++i) {
        // No point moved: the speed between the points read stays the walk's.
        EXPECT_LT(tr.trackPointAt(i)->avgSpeed, 50.0) << i;
        EXPECT_GT(tr.trackPointAt(i)->lat, tr.trackPointAt(i - 1)->lat) << i;
    }

    // A refused line changes nothing of the point it was read into.
    TrackPoint p;
    ASSERT_TRUE(p.readFromLogLine(walkLine(1).substr(0, 144)));
    const double lat = p.lat;
    EXPECT_FALSE(p.readFromLogLine(walkLine(5, " 46.1/1000").substr(0, 144)));
    EXPECT_EQ(p.lat, lat);
    // Every field is checked, not the position only.
    std::string date = walkLine(1).substr(0, 144);
    date.replace(date.find(", 140305,"), 9, ", 14O305,");
    EXPECT_FALSE(p.readFromLogLine(date));
}

} // namespace
} // namespace roamtrace::gpsutils
