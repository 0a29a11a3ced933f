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
    QString error;
    const auto gt = WorldFile::parse("10\r\n0\r\n0\r\n-10\r\n\r\n 400005 \r\n4999995\r\n", &error);
    ASSERT_TRUE(gt) << error.toStdString();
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
        QString error;
        EXPECT_FALSE(WorldFile::parse(c.text, &error)) << c.text;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString() << " / " << c.reason;
    }
}

// Past a few kilobytes a file is no world file, whatever its first lines say.
TEST_F(WorldFileTest, ALongFileIsRefusedNotReadInPart)
{
    write("scan.pgw", "10\n0\n0\n-10\n400005\n4999995\n" + std::string(5000, '\n') + "junk\n");
    QString error;
    EXPECT_FALSE(WorldFile::read(qpath("scan.pgw"), &error));
    EXPECT_EQ(error, QStringLiteral("longer than 4096 bytes; a world file is six lines"));
    write("scan.pgw", "10\n0\n0\n-10\n400005\n4999995\n");
    EXPECT_TRUE(WorldFile::read(qpath("scan.pgw"), &error)) << error.toStdString();
}

} // namespace
} // namespace roamtrace::maputils::test
