#include "roamtrace/gpsutils/settings/OptionsFileReader.h"
#include "roamtrace/gpsutils/settings/OptionsFileWriter.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "tests/support/ScratchDir.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

namespace roamtrace::gpsutils {
namespace {

using Id = OptionsKey::Id;

// A file as the application writes it, every key set.
const std::string GOOD = "Maps=/m/maps\n"
                         "Log=/m/track.txt\n"
                         "LastWaypoints=/m/wp.txt\n"
                         "NavigationLastStatus=23\n"
                         "LastNext=2\n"
                         "LastSelected=4\n"
                         "MinDistance=12.5\n"
                         "UnitsIndex=1\n"
                         "GPS={name=/dev/ttyUSB0,rate=9600,bits=8,parity=0,stop=1}\n"
                         "Last=3\n"
                         "TracerStatus=RECORDING\n";

// GOOD with the line of tag replaced.
std::string withLine(const std::string& tag, const std::string& line)
{
    std::string text = GOOD;
    const std::size_t at = text.find("\n" + tag) + 1;
    text.replace(at, text.find('\n', at) - at, line);
    return text;
}

TEST(OptionsFileReaderTest, DefaultsFollowTheTable)
{
    const OptionsValues v("/home/u");
    EXPECT_EQ(v.path(Id::MAPS), "/home/u/maps");
    EXPECT_EQ(v.path(Id::LOG), "/home/u/tmp.txt");
    EXPECT_EQ(v.number(Id::MINDISTANCE), 50.0);
    EXPECT_EQ(v.integer(Id::UNITSINDEX), 0);
    EXPECT_EQ(v.integer(Id::LAST), 1);
    EXPECT_EQ(v.integer(Id::LASTNEXT), -1);
    EXPECT_EQ(v.portOptions(), SerialPortOptions::defaults());
    EXPECT_EQ(v.tracerStatus(), PositionTracer::STATUS_OFF);
    EXPECT_EQ(OptionsFileWriter::text(v),
        "Maps=/home/u/maps\nLog=/home/u/tmp.txt\nMinDistance=50.0\nUnitsIndex=0\n"
        "GPS={name=COM6:,rate=auto,bits=8,parity=0,stop=1}\nLast=1\nTracerStatus=OFF\n");
}

TEST(OptionsFileReaderTest, RoundTripKeepsEveryValueAndOtherLinesAfterTheKeys)
{
    const std::string other = "# written by hand\nTheme=dark\n maps=/leading/blank/is/not/a/key\n";
    OptionsFileReader r("/home/u");
    ASSERT_TRUE(r.read(other + GOOD));
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.values.path(Id::MAPS), "/m/maps");
    EXPECT_EQ(r.values.portOptions().name, "/dev/ttyUSB0");
    EXPECT_EQ(r.values.portOptions().rate, 9600);
    EXPECT_EQ(r.values.optionalInteger(Id::NAVIGATIONLASTSTATUS), 23);
    EXPECT_EQ(r.values.tracerStatus(), PositionTracer::STATUS_RECORDING);
    const std::string written = OptionsFileWriter::text(r.values, r.keptLines);
    EXPECT_EQ(written, GOOD + other);

    // Values set by the program write what the reader reads back.
    OptionsValues set("/home/u");
    EXPECT_TRUE(set.setPath(Id::MAPS, "/m/maps"));
    EXPECT_TRUE(set.setNumber(Id::MINDISTANCE, 0.1 + 0.2));
    EXPECT_TRUE(set.setInteger(Id::LASTNEXT, 7));
    set.setTracerStatus(PositionTracer::STATUS_PAUSED);
    SerialPortOptions port;
    port.name = "/dev/rfcomm0";
    port.stop = 2;
    set.setPortOptions(port);
    OptionsFileReader back("/home/u");
    ASSERT_TRUE(back.read(OptionsFileWriter::text(set)));
    EXPECT_EQ(back.values.number(Id::MINDISTANCE), 0.1 + 0.2);
    EXPECT_EQ(back.values.integer(Id::LASTNEXT), 7);
    EXPECT_EQ(back.values.tracerStatus(), PositionTracer::STATUS_PAUSED);
    EXPECT_EQ(back.values.portOptions(), port);
    EXPECT_EQ(OptionsFileWriter::text(back.values), OptionsFileWriter::text(set));
}

TEST(OptionsFileReaderTest, ABadLineKeepsThatKeysValueAndEveryOtherKeyIsRead)
{
    struct Case {
        const char* tag;
        std::string line;
        std::string repaired; // the line written back in its place
    };
    const Case cases[] = {
        { "MinDistance=", "MinDistance=2O", "MinDistance=50.0" },
        { "MinDistance=", "MinDistance=-5", "MinDistance=50.0" },
        { "MinDistance=", "MinDistance=inf", "MinDistance=50.0" },
        { "MinDistance=", "MinDistance=", "MinDistance=50.0" },
        { "UnitsIndex=", "UnitsIndex= 1", "UnitsIndex=0" }, // this key takes no blanks
        { "Last=", "Last=9", "Last=1" },
        { "Last=", "Last=-1", "Last=1" },
        { "Last=", "Last=2147483647", "Last=1" },
        { "Last=", "Last=99999999999", "Last=1" },
        { "LastNext=", "LastNext=x", "" }, // no next waypoint: no line
        { "NavigationLastStatus=", "NavigationLastStatus=1.5", "" },
        { "GPS=", "GPS={name=/dev/ttyUSB1,rate=fast}", "GPS={name=COM6:,rate=auto,bits=8,parity=0,stop=1}" },
        { "TracerStatus=", "TracerStatus=sleeping", "TracerStatus=OFF" },
        { "TracerStatus=", std::string("TracerStatus=RECORDING\0x", 24), "TracerStatus=OFF" },
        // Numbers are read as the track log reads them: no exponent, no special value.
        { "MinDistance=", "MinDistance=1e2", "MinDistance=50.0" },
        { "MinDistance=", "MinDistance=nan", "MinDistance=50.0" },
        { "Last=", "Last=+0x2", "Last=1" },
        // Control characters in any value: the key's default, never the text written back.
        { "Maps=", std::string("Maps=/m/ma\0ps", 13), "Maps=maps" },
        { "Log=", "Log=/m/tr\x1b[2Jack.txt", "Log=tmp.txt" },
        { "LastWaypoints=", "LastWaypoints=/m/w\tp.txt", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = withLine(c.tag, c.line);
        OptionsFileReader r;
        EXPECT_FALSE(r.read(text));
        ASSERT_EQ(r.warnings.size(), 1U);
        const std::size_t lineNumber = std::count(text.begin(), text.begin() + text.find(c.line), '\n') + 1;
        EXPECT_EQ(r.warnings[0].line(), static_cast<int>(lineNumber));
        EXPECT_EQ(r.warnings[0].text().find("line " + std::to_string(lineNumber) + ": \""), 0U) << r.warnings[0].text();
        // Everything else as the user had it, the repaired key at its default.
        const std::string expected = c.repaired.empty()
            ? withLine(c.tag, "").erase(GOOD.find("\n" + std::string(c.tag)) + 1, 1)
            : withLine(c.tag, c.repaired);
        EXPECT_EQ(OptionsFileWriter::text(r.values, r.keptLines), expected);
    }
    // An earlier good line of the key stands, except against a control character.
    OptionsFileReader r;
    EXPECT_FALSE(r.read("Last=3\nLast=7\n"));
    EXPECT_EQ(r.values.integer(Id::LAST), 3);
    OptionsFileReader nul;
    EXPECT_FALSE(nul.read(std::string("Maps=/a\nMaps=/b\0\n", 17)));
    EXPECT_EQ(nul.values.text(Id::MAPS), "maps");
    ASSERT_EQ(nul.warnings.size(), 1U);
    EXPECT_NE(nul.warnings[0].reason().find("Maps takes text without control characters; kept maps"), std::string::npos)
        << nul.warnings[0].text();
}

TEST(OptionsFileReaderTest, OnlyARegularFileOfAtMostAMegabyteIsReadOrReplaced)
{
    const roamtrace::test::ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const auto fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = dir / "big.ini";
    std::ofstream(big) << GOOD << std::string(OptionsFileReader::MAXSIZE, '#');
    for (const std::filesystem::path& special : { std::filesystem::path("/dev/zero"), dir, fifo, big }) {
        SCOPED_TRACE(special);
        OptionsFileReader r("/home/u");
        EXPECT_FALSE(r.readFile(special)); // returns at once: a FIFO without a writer is not opened
        ASSERT_EQ(r.warnings.size(), 1U);
        EXPECT_EQ(r.warnings[0].file(), special.string());
        EXPECT_EQ(r.warnings[0].text().find(special.string() + ": "), 0U);
        EXPECT_FALSE(r.mayOverwrite);
        EXPECT_EQ(r.values, OptionsValues("/home/u"));
        EXPECT_FALSE(OptionsFileWriter::writeFile(special, "Last=1\n"));
    }
    EXPECT_EQ(std::filesystem::file_size(big), GOOD.size() + OptionsFileReader::MAXSIZE);
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);

    OptionsFileReader missing;
    EXPECT_FALSE(missing.readFile(dir / "none.ini"));
    EXPECT_TRUE(missing.warnings.empty());
    EXPECT_TRUE(missing.mayOverwrite);

    // The reproduction: one bad number costs nothing but itself.
    const auto file = dir / "roamtrace.ini";
    ASSERT_TRUE(OptionsFileWriter::writeFile(file, withLine("MinDistance=", "MinDistance=2O")));
    OptionsFileReader r;
    EXPECT_FALSE(r.readFile(file));
    ASSERT_EQ(r.warnings.size(), 1U);
    EXPECT_EQ(r.warnings[0].text().rfind(file.string() + ": line 7: \"MinDistance=2O\": ", 0), 0U)
        << r.warnings[0].text();
    EXPECT_EQ(r.values.portOptions().name, "/dev/ttyUSB0");
    EXPECT_TRUE(r.mayOverwrite);

    // Written through a symbolic link: the file it points to is replaced, the link stays.
    const auto target = dir / "real.ini";
    const auto link = dir / "link.ini";
    std::filesystem::create_symlink("real.ini", link);
    ASSERT_TRUE(OptionsFileWriter::writeFile(link, "Last=1\n"));
    ASSERT_TRUE(OptionsFileWriter::writeFile(link, "Last=2\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::ifstream in(target);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Last=2");

    ::chmod(file.c_str(), 0444);
    const auto readOnly = OptionsFileWriter::writeFile(file, "Last=1\n");
    ASSERT_FALSE(readOnly);
    EXPECT_EQ(readOnly.problem().text(), file.string() + ": read-only");
}

TEST(OptionsFileReaderTest, SavedSettingsKeepTheirFilesPermissions)
{
    const roamtrace::test::ScratchDir dir;
    const auto file = dir / "roamtrace.ini";
    ASSERT_TRUE(OptionsFileWriter::writeFile(file, GOOD));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0); // the port and paths are the user's own
    ASSERT_TRUE(OptionsFileWriter::writeFile(file, withLine("Last=", "Last=2")));
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    OptionsFileReader r;
    ASSERT_TRUE(r.readFile(file));
    EXPECT_EQ(r.values.integer(Id::LAST), 2);
}

} // namespace
} // namespace roamtrace::gpsutils
