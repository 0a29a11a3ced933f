#include "roamtrace/gpsutils/formats/TrackLogLayout.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/support/LogLines.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ReceiverLogs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using roamtrace::testing::pointLine;
using roamtrace::testing::trackLine;

TEST(TrackLogLayoutTest, WhatTheWritersWriteIsWholeAndNothingElse)
{
    const std::string track = trackLine(-48.858, -2.2945, 360);
    const std::string point = pointLine(89.9, 179.9);
    ASSERT_EQ(track.size(), TrackLogLayout::TRACK_LINE_WIDTH + 1);
    ASSERT_EQ(point.size(), TrackLogLayout::POINT_LINE_WIDTH + 1);
    const std::string t = track.substr(0, track.size() - 1);
    const std::string p = point.substr(0, point.size() - 1);
    EXPECT_TRUE(TrackLogLayout::isTrackLine(t));
    EXPECT_TRUE(TrackLogLayout::isTrackLine(t + ", 00001"));
    EXPECT_TRUE(TrackLogLayout::isPointLine(p));
    struct Case {
        const char* name;
        std::string line;
    };
    std::string shifted = t;
    shifted.insert(20, "0");
    shifted.pop_back();
    std::string latitude91 = t;
    latitude91.replace(1, 2, "91");
    std::string month13 = t;
    month13.replace(63, 2, "13");
    std::string letter = t;
    letter[100] = 'x';
    const Case bad[] = {
        { "a field one byte over", shifted },
        { "latitude 91", latitude91 },
        { "month 13", month13 },
        { "a letter in a number", letter },
        { "one byte short", t.substr(0, t.size() - 1) },
        { "an extra byte without a comma", t + "0" },
        { "blanks for a sign and a digit", std::string(144, ' ') },
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(TrackLogLayout::isTrackLine(c.line)) << c.name;
    }
    EXPECT_TRUE(TrackLogLayout::isTornLine(t.substr(0, 70)));
    EXPECT_FALSE(TrackLogLayout::isTornLine("$GPGGA,12"));
}

// Whatever a track log reader is given that no writer wrote, no point comes out of it.
TEST(TrackLogLayoutTest, JunkNeverGivesAPoint)
{
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const char* name : roamtrace::testing::RECEIVER_LOGS) {
        inputs.emplace_back(name, fileBytes(roamtrace::testing::receiverLog(name)));
    }
    for (const char* image : { "res/SatGPS.png", "res/convertsmall.png" }) {
        inputs.emplace_back(image, fileBytes(fs::path(ROAMTRACE_SOURCE_DIR) / image));
        ASSERT_GT(inputs.back().second.size(), 100U) << image;
    }
    std::mt19937 random(22);
    for (int k = 0; k < 200; ++k) {
        // Random bytes, with many line feeds, commas, digits and blanks in the log's proportions.
        static const std::string alphabet = "0123456789 ,.-\n\r\x80\xffNSEW";
        std::string bytes;
        const std::size_t n = 1 + random() % 4000;
        for (std::size_t i = 0; i < n; ++i) {
            bytes += (k % 2 == 0) ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        }
        inputs.emplace_back("random " + std::to_string(k), bytes);
    }
    for (const auto& [name, bytes] : inputs) {
        std::size_t points = 0;
        TrackLogReader reader([&](GeoPoint&) { ++points; });
        std::size_t start = 0;
        while (start < bytes.size()) {
            const std::size_t lf = bytes.find('\n', start);
            const std::size_t stop = lf == std::string::npos ? bytes.size() : lf;
            // A lenient reader skips every junk line: it never refuses one.
            EXPECT_TRUE(reader.addLine(std::string_view(bytes).substr(start, stop - start), lf != std::string::npos));
            start = stop + 1;
        }
        EXPECT_EQ(points, 0U) << name;
        EXPECT_FALSE(reader.finish()) << name;
        TrackRecord record;
        EXPECT_FALSE(TrackLogReader::readText(bytes, record, TrackRecord::OPTION_SEPARATETRACK)) << name;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
