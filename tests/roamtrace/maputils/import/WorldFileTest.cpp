// The world file reader on texts: six strict numbers, their line named when one is not.
#include "roamtrace/maputils/import/WorldFile.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace roamtrace::maputils::test {
namespace {

class WorldFileTest : public ScratchDirTest { };

TEST_F(WorldFileTest, SixNumbersGiveTheGeoTransformOfThePixelsCorners)
{
    const auto gt = WorldFile::parse("10\r\n0\r\n0\r\n-10\r\n\r\n 400005 \r\n4999995\r\n");
    ASSERT_TRUE(gt) << gt.problem().text();
    EXPECT_EQ(*gt, (std::array<double, 6>{ 400000.0, 10.0, 0.0, 5000000.0, 0.0, -10.0 }));
}

TEST_F(WorldFileTest, RefusesWhatIsNotSixNumbersNamingTheLine)
{
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        { "10\n0\n0\n-10\n400005\n", "5 numbers; a world file has six" },
        { "10\n0\n0\n-10\n400005\n4999995\n1\n", "line 7: more than six numbers" },
        { "10\n0\n0\n-10\n4260O1.25\n4999995\n", "line 5: \"4260O1.25\" is not a number" },
        { "2.5abc\n0\n0\n-10\n400005\n4999995\n", "line 1: \"2.5abc\" is not a number" },
        { "10\n0\n0\n-10\n400005\n\v\n4999995\n", "line 6: " },
        // Each finite, but the corner half a pixel away is not.
        { "1.7e308\n0\n0\n-10\n-1.7e308\n4999995\n", "numbers too large for a map" },
        { "", "0 numbers" },
    };
    for (const auto& c : cases) {
        const auto gt = WorldFile::parse(c.text);
        ASSERT_FALSE(gt) << c.text;
        EXPECT_NE(gt.problem().text().find(c.reason), std::string::npos) << gt.problem().text() << " / " << c.reason;
    }
}

// Past a few kilobytes a file is no world file, whatever its first lines say.
TEST_F(WorldFileTest, ALongFileIsRefusedNotReadInPart)
{
    write("scan.pgw", "10\n0\n0\n-10\n400005\n4999995\n" + std::string(5000, '\n') + "junk\n");
    const auto longFile = WorldFile::read(qpath("scan.pgw"));
    ASSERT_FALSE(longFile);
    EXPECT_EQ(longFile.problem().file(), path("scan.pgw").string());
    EXPECT_EQ(longFile.problem().reason(), "longer than 4096 bytes; a world file is six lines");
    write("scan.pgw", "10\n0\n0\n-10\n400005\n4999995\n");
    const auto sixLines = WorldFile::read(qpath("scan.pgw"));
    EXPECT_TRUE(sixLines) << sixLines.problem().text();
}

// A fault of the text reads with the file and its line.
TEST_F(WorldFileTest, AProblemNamesTheFileAndTheLine)
{
    write("scan.pgw", "10\n0\n0\n-10\n4260O1.25\n4999995\n");
    const auto read = WorldFile::read(qpath("scan.pgw"));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.problem().text(), path("scan.pgw").string() + ": line 5: \"4260O1.25\" is not a number");
}

} // namespace
} // namespace roamtrace::maputils::test
