#include "roamtrace/gpsutils/formats/TrackLogFile.h"
#include "roamtrace/maputils/model/WaypointFile.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::GeoPoint;
using gpsutils::TrackRecord;

// Any track log serves as a waypoint file: its plain position lines become track points.
TEST(WaypointFileTest, PlainPositionLinesBecomeTrackPoints)
{
    roamtrace::test::ScratchDir dir;
    TrackRecord plain;
    plain.addGeoPoint(GeoPoint(45.0, 6.0, 10.0));
    plain.addGeoPoint(GeoPoint(45.001, 6.0, 10.0));
    ASSERT_TRUE(gpsutils::writeLogFile(plain, dir / "plain.txt"));
    TrackRecord read;
    const auto plainRead = WaypointFile::read(dir / "plain.txt", read);
    ASSERT_TRUE(plainRead) << plainRead.problem().text();
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t k = 0; k < read.size(); ++k) {
        ASSERT_NE(read.trackPointAt(k), nullptr) << k;
        EXPECT_NEAR(read.pointAt(k).lat, plain.pointAt(k).lat, 1e-6);
    }
    const auto written = WaypointFile::write(dir / "back.txt", read);
    ASSERT_TRUE(written) << written.problem().text();
    TrackRecord back;
    const auto backRead = WaypointFile::read(dir / "back.txt", back);
    ASSERT_TRUE(backRead) << backRead.problem().text();
    EXPECT_EQ(back.size(), 2u);
}

// A refused file says which point or line and why, and leaves the record empty, whatever it
// held before.
TEST(WaypointFileTest, ARefusedFileSaysWhyAndLeavesTheRecordEmpty)
{
    roamtrace::test::ScratchDir dir;
    std::ofstream(dir / "prose.txt") << "no log line\n";
    std::ofstream(dir / "binary.txt", std::ios::binary) << "45.0,6.0\n\x01\x02";
    const struct {
        const char* file;
        const char* reason;
    } rows[] = {
        { "prose.txt", "prose.txt: no point in it" },
        { "binary.txt", "binary.txt: line 2: binary data, not a waypoint file" },
        { "absent.txt", "absent.txt" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        TrackRecord record;
        record.addGeoPoint(GeoPoint(1.0, 2.0, 0.0));
        const auto read = WaypointFile::read(dir / row.file, record);
        ASSERT_FALSE(read);
        const std::string error = read.problem().text();
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_EQ(record.size(), 0u);
    }
}

} // namespace
} // namespace roamtrace::maputils::test
