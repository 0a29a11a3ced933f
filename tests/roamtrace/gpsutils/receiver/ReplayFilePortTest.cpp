#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;
using roamtrace::testing::nmea;

TEST(ReplayFilePortTest, PlainTextIn8LineChunksWithoutComments)
{
    const roamtrace::test::ScratchDir dir;
    const fs::path file = dir / "test-replay.nmea";
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
        lines.push_back(roamtrace::testing::nmea("GPTXT,0" + std::to_string(i)));
    }
    {
        std::ofstream out(file, std::ios::binary);
        out << "# header $ not a sentence\n#\n";
        for (const std::string& l : lines) {
            out << l;
        }
        out << "# trailing comment\n$LAST";
    }
    ReplayFilePort paced(file, false, 10);
    std::string error;
    ASSERT_TRUE(paced.open(error)) << error;
    EXPECT_TRUE(paced.isTextFormat());
    char buf[1024];
    std::size_t n = 0;
    ASSERT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Data);
    std::string first;
    for (int i = 0; i < 8; ++i) {
        first += lines[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(std::string(buf, n), first);
    ASSERT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), lines[8] + lines[9] + "$LAST");
    // Paced, the end is a failure: the connection starts the file over.
    EXPECT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Failed);
    ASSERT_TRUE(paced.open(error));
    ASSERT_EQ(paced.read(buf, 4, 0, n, error), GPSPort::ReadStatus::Data);
    EXPECT_EQ(std::string(buf, n), lines[0].substr(0, 4));
    paced.interrupt();
    EXPECT_EQ(paced.read(buf, sizeof buf, 0, n, error), GPSPort::ReadStatus::Interrupted);
}

TEST(ReplayFilePortTest, TheContentTellsTheFormat)
{
    // A receiver log whose first line is binary junk, one whose first sentences are AIS, and
    // files that hold no receiver data at all, refused with the reason.
    const fs::path nmea = fs::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea";
    for (const char* log : { "ublox-8.log", "saab-r4.log" }) {
        ReplayFilePort replay(nmea / log, true);
        std::string error;
        ASSERT_TRUE(replay.open(error)) << error;
        EXPECT_TRUE(replay.isTextFormat()) << log;
    }
    const fs::path image = fs::path(ROAMTRACE_SOURCE_DIR) / "res" / "SatGPS.png";
    ReplayFilePort replay(image, true);
    std::string error;
    EXPECT_FALSE(replay.open(error));
    EXPECT_EQ(error, image.string() + ": not an NMEA recording nor a capture file: it looks like a PNG image");
}

} // namespace
} // namespace roamtrace::gpsutils
