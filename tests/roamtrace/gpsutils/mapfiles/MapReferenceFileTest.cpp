#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include "tests/roamtrace/gpsutils/mapfiles/MapFileTest.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>
#include <string>

namespace roamtrace::gpsutils {
namespace {

// Writing needs a scratch folder; reading from text does not mind one.
class MapReferenceFileTest : public MapFileTest { };

TEST_F(MapReferenceFileTest, ReferenceFileNameReplacesTheExtension)
{
    EXPECT_EQ(MapReferenceFile::referenceFileName("/maps/town.png"), "/maps/town.mpr");
    EXPECT_EQ(MapReferenceFile::referenceFileName("/maps/town.v2.jpeg"), "/maps/town.v2.mpr");
    EXPECT_EQ(MapReferenceFile::referenceFileName("/maps/town.mpr"), "/maps/town.mpr");
    EXPECT_EQ(MapReferenceFile::referenceFileName("/maps.d/town"), "/maps.d/town.mpr");
}

TEST_F(MapReferenceFileTest, AnnouncedCountAgainstLinesPresent)
{
    const std::string line = " 48.000000, 002.000000, 0000.00, 00010, 00020\n";
    struct Row {
        std::string text;
        bool complete;
        std::size_t points;
    };
    const Row rows[] = {
        { "m.png\n100,80\n5,1,0\n" + line + line + line, true, 3 },
        { "m.png\n100,80\n3,1,0\n" + line + line + line + line + line + line, true, 3 },
        { "m.png\n100,80\n", false, 0 },
        { "m.png\r\n100,80\r\n2,1,0\r\n" + line + line, true, 2 },
        { "m.png\n100,80\n-4,1,0\n" + line, false, 0 },
        { "", false, 0 },
    };
    for (const Row& r : rows) {
        MapReferenceFile f;
        EXPECT_EQ(f.parse(r.text).ok(), r.complete) << r.text;
        EXPECT_EQ(f.points.size(), r.points) << r.text;
    }
    MapReferenceFile f;
    ASSERT_TRUE(f.parse("  m.png \r\n100,80\r\n2,1,0\r\n" + line));
    EXPECT_EQ(f.notice, "2 reference points announced, only 1 present");
    EXPECT_EQ(f.imageName, "m.png");
    EXPECT_EQ(f.width, 100);
    EXPECT_EQ(f.height, 80);
    EXPECT_EQ(f.points.at(0).iY, 20);
}

// What is not a reference file is refused whole, with the line and the reason.
TEST_F(MapReferenceFileTest, NoReferenceFileIsRefusedWithItsLine)
{
    const std::string head = "m.png\n100,80\n1,-1,-1\n";
    struct Row {
        std::string text;
        int line;
        const char* reason;
    };
    const Row rows[] = {
        { std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\n\x01", 13), 1, "no image name" },
        { "m.png\n118688962,-1\n0,-1,-1\n", 2, "impossible image size 118688962x-1" },
        { "m.png\n1186889628,-1\n0,-1,-1\n", 2, "WIDTH,HEIGHT" },
        { "m.png\n0,80\n0,-1,-1\n", 2, "impossible image size" },
        { "m.png\n100\n0,-1,-1\n", 2, "WIDTH,HEIGHT" },
        { "m.png\n1x0,80\n0,-1,-1\n", 2, "WIDTH,HEIGHT" },
        { "m.png\n100,80\n1,0\n", 3, "COUNT,FIRST,SECOND" },
        { "m.png\n100,80\n", 3, "ends before" },
    };
    for (const Row& r : rows) {
        MapReferenceFile f;
        const auto parsed = f.parse(r.text);
        ASSERT_FALSE(parsed) << r.text;
        const std::string error = parsed.problem().text();
        EXPECT_EQ(error.find("line " + std::to_string(r.line) + ": "), 0u) << error;
        EXPECT_NE(error.find(r.reason), std::string::npos) << error;
        EXPECT_TRUE(f.points.empty());
        EXPECT_EQ(f.linesRead, 0);
    }
    // Under a sound heading, a point line that is none is skipped and named, never read.
    for (const char* point :
        { " 99.000000, 002.000000, 0000.00, 00010, 00020\n", " 48.000000,-181.000000, 0000.00, 00010, 00020\n",
            " 48.000000, 002.000000, 0000.00, 00100, 00020\n", " 48.000000, 002.000000, 0000.00,-00001, 00020\n",
            " 48.000000, 002.000000, 0000.00, 00010\n", "1e999,-1e999,0,1,1\n", "zz,q9,0,1,1\n" }) {
        MapReferenceFile f;
        EXPECT_TRUE(f.parse(head + point)) << point;
        EXPECT_TRUE(f.points.empty()) << point;
        EXPECT_EQ(f.skippedLines, std::vector<int>{ 4 }) << point;
    }
}

// At most MAXPOINTS points are read; the rest is named, never silently dropped.
TEST_F(MapReferenceFileTest, PointsBeyondTheCapAreNamedAsIgnored)
{
    std::string text = "m.png\n100,80\n1200,3,1100\n";
    for (int k = 0; k < 1200; ++k)
        text += " 48.000000, 002.000000, 0000.00, 00010, 00020\n";
    MapReferenceFile f;
    ASSERT_TRUE(f.parse(text));
    EXPECT_EQ(f.points.size(), static_cast<std::size_t>(MapReferenceFile::MAXPOINTS));
    EXPECT_EQ(f.notice, "1200 reference points announced; only the first 1000 are read, the other 200 ignored");
    EXPECT_EQ(f.idxRP1, 3);
    EXPECT_EQ(f.idxRP2, -1); // names a point that was not read
}

// The lines a rewrite from what was read would lose are named: points past the cap, point
// lines past line 3's count (trailing blank lines are no loss), skipped point lines.
TEST_F(MapReferenceFileTest, TheLinesNotReadAreNamed)
{
    const std::string point = " 48.000000, 002.000000, 0000.00, 00010, 00020\n";
    auto points = [&](int n) {
        std::string text;
        for (int k = 0; k < n; ++k)
            text += point;
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        std::string unread;
    } cases[] = {
        { "read whole", "m.png\n100,80\n2,0,1\n" + points(2) + "\n\n", "" },
        { "past the cap", "m.png\n100,80\n5000,0,1\n" + points(5000),
            "lines 1004 to 5003 not read: past the first 1000 points, the most that are read" },
        { "past the count", "m.png\n100,80\n2,0,1\n" + points(6) + "\n",
            "lines 6 to 9 not read: past the 2 points that line 3 announces" },
        { "one past the count", "m.png\n100,80\n2,0,1\n" + points(2) + "\n" + point,
            "line 7 not read: past the 2 points that line 3 announces" },
        { "skipped and past", "m.png\n100,80\n2,0,1\nzz\n" + points(2),
            "line 4 skipped: not a reference point (latitude within 90, longitude within 180, a pixel on the "
            "image); line 6 not read: past the 2 points that line 3 announces" },
    };
    for (const auto& c : cases) {
        MapReferenceFile f;
        ASSERT_TRUE(f.parse(c.text)) << c.what;
        EXPECT_EQ(f.describeUnread(), c.unread) << c.what;
        EXPECT_EQ(f.readWhole(), c.unread.empty()) << c.what;
    }
}

TEST_F(MapReferenceFileTest, RoundTripKeepsSixDecimalsTwoDecimalsAndExactPixels)
{
    MapReferenceFile f;
    f.imageName = "town.png";
    f.width = 2048;
    f.height = 1536;
    f.idxRP1 = 2;
    f.idxRP2 = 0;
    f.points.emplace_back(48.8582224, 2.2944996, 123, 456).altSeaLevel = 35.004;
    f.points.emplace_back(-33.1234565, -70.9876544, 0, 1535);
    f.points.emplace_back(0.0000004, 179.9999996, 2047, 7);
    const auto file = path("town.mpr");
    ASSERT_TRUE(f.write(file));
    const std::string bytes = slurp(file);
    EXPECT_EQ(bytes.substr(0, 25), "town.png\n2048,1536\n3,2,0\n");
    EXPECT_EQ(bytes.size(), 25u + 3u * 46u);

    MapReferenceFile back;
    ASSERT_TRUE(back.read(file));
    ASSERT_EQ(back.points.size(), 3u);
    EXPECT_EQ(back.idxRP1, 2);
    EXPECT_EQ(back.idxRP2, 0);
    EXPECT_NEAR(back.points[0].lat, 48.858222, 1e-9);
    EXPECT_NEAR(back.points[0].lon, 2.294500, 1e-9);
    EXPECT_NEAR(back.points[0].altSeaLevel, 35.00, 1e-9);
    EXPECT_NEAR(back.points[1].lat, -33.123457, 1e-9);
    EXPECT_NEAR(back.points[1].lon, -70.987654, 1e-9);
    EXPECT_NEAR(back.points[2].lon, 180.0, 1e-9);
    EXPECT_EQ(back.points[1].iY, 1535);
    EXPECT_EQ(back.points[2].iX, 2047);
    EXPECT_EQ(back.format(), bytes);
}

// The grid line follows the point lines only when every point was given in one grid; a file
// without one reads and writes as it always has, byte for byte.
TEST_F(MapReferenceFileTest, GridLineOnlyWhenEveryPointSharesAGrid)
{
    const std::string line = " 48.000000, 002.000000, 0000.00, 00010, 00020\n";
    const std::string head = "m.png\n100,80\n2,1,0\n" + line + line;
    struct Row {
        std::string text;
        std::int32_t grid; // of every point
        bool whole;
    };
    const Row rows[] = {
        { head, 0, true },
        { head + "grid,EPSG:32631\n", 32631, true },
        { head + "grid,EPSG:27700", 27700, true },
        { head + "grid,EPSG:\n", 0, false },
        { head + "grid,EPSG:1234567\n", 0, false },
        { head + "grid,EPSG:326 31\n", 0, false },
        { head + "GRID,EPSG:32631\n", 0, false },
        // Line 3 announces three points: the grid line is a point line that does not read.
        { "m.png\n100,80\n3,1,0\n" + line + line + "grid,EPSG:32631\n", 0, false },
        { head + "grid,EPSG:32631\ngrid,EPSG:32631\n", 32631, false },
    };
    for (const Row& r : rows) {
        MapReferenceFile f;
        ASSERT_TRUE(f.parse(r.text)) << r.text;
        ASSERT_EQ(f.points.size(), 2u) << r.text;
        EXPECT_EQ(f.points[0].gridCode, r.grid) << r.text;
        EXPECT_EQ(f.points[1].gridCode, r.grid) << r.text;
        EXPECT_EQ(f.readWhole(), r.whole) << r.text;
    }

    MapReferenceFile f;
    ASSERT_TRUE(f.parse(head));
    EXPECT_EQ(f.format(), head);
    f.points[0].gridCode = 32631;
    EXPECT_EQ(f.format(), head) << "one point in degrees: no grid line";
    f.points[1].gridCode = 32631;
    EXPECT_EQ(f.format(), head + "grid,EPSG:32631\n");
    f.points[1].gridCode = 32632;
    EXPECT_EQ(f.format(), head) << "two grids";
}

TEST_F(MapReferenceFileTest, AFileThatCannotBeWrittenIsLeftAlone)
{
    std::filesystem::create_directories(path("busy.mpr"));
    MapReferenceFile f;
    f.imageName = "busy.png";
    const auto busy = f.write(path("busy.mpr"));
    ASSERT_FALSE(busy);
    const std::string error = busy.problem().text();
    EXPECT_NE(error.find("busy.mpr"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(path("busy.mpr")));

    const auto missing = f.write(path("no/such/dir/x.mpr"));
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.problem().text().empty());
}

TEST_F(MapReferenceFileTest, UnreadableFilesSayWhy)
{
    MapReferenceFile f;
    const auto absent = f.read(path("absent.mpr"));
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.problem().text().find("absent.mpr"), std::string::npos);
    std::filesystem::create_directories(path("dir.mpr"));
    const auto folder = f.read(path("dir.mpr"));
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.problem().text().find("not a regular file"), std::string::npos);
}

} // namespace
} // namespace roamtrace::gpsutils

namespace roamtrace::gpsutils {
namespace {

TEST_F(MapReferenceFileTest, PointLinesThatAreNoNumbersOrOutOfRangeAreSkippedAndNamed)
{
    const std::string good = " 48.000000, 002.000000, 0000.00, 00010, 00020\n";
    const struct {
        std::string line;
        bool read;
    } rows[] = {
        { good, true },
        { " 48.000000, 002.000000, 0000.00, 00099, 00079\n", true }, // the last pixel of 100 x 80
        { " 48.000000, 002.000000, 0000.00,-00005, 00159\n", false }, // beside the image: taps there add no point
        { "nan, 002.000000, 0000.00, 00010, 00020\n", false },
        { " 48.000000, inf, 0000.00, 00010, 00020\n", false },
        { " 48.000000, 002.000000, 1e308, 00010, 00020\n", false },
        { " 146.000000, 002.000000, 0000.00, 00010, 00020\n", false },
        { " 48.000000, 508.000000, 0000.00, 00010, 00020\n", false },
        { " 48.0/0000, 002.000000, 0000.00, 00010, 00020\n", false },
        { " 48.000000, 002.000000, 0000.00, 00200, 00020\n", false }, // an image's width past its edge
        { " 48.000000, 002.000000, 0000.00, 00010,-00081\n", false },
        { " 48.000000, 002.000000, 0000.00, 91000, 00020\n", false },
        { " 48.000000, 002.000000, 0000.00, 0001O, 00020\n", false },
        { " 48.000000, 002.000000, 0000.00, 00010\n", false },
    };
    for (const auto& r : rows) {
        MapReferenceFile f;
        ASSERT_TRUE(f.parse("m.png\n100,80\n2,0,1\n" + good + r.line)) << r.line;
        EXPECT_EQ(f.points.size(), r.read ? 2U : 1U) << r.line;
        EXPECT_EQ(f.skippedLines, r.read ? std::vector<int>{} : std::vector<int>{ 5 }) << r.line;
        // The chosen pair follows the points that remain: the skipped one is no longer chosen.
        EXPECT_EQ(f.idxRP2, r.read ? 1 : -1) << r.line;
        if (!r.read) {
            EXPECT_EQ(f.describeSkipped().rfind("line 5 skipped: ", 0), 0U) << f.describeSkipped();
            // Written back, the file holds no value the reader refused.
            EXPECT_EQ(f.format(), "m.png\n100,80\n1,0,-1\n" + good);
        }
    }
    // A skipped line before the pair moves the pair's indexes with the points.
    MapReferenceFile f;
    ASSERT_TRUE(f.parse("m.png\n100,80\n3,2,0\n nan\n" + good + good));
    EXPECT_EQ(f.idxRP1, 1);
    EXPECT_EQ(f.idxRP2, -1);
}

} // namespace
} // namespace roamtrace::gpsutils
