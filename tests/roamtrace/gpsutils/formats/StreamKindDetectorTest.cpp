#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/formats/TrackLogLayout.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/support/LogLines.h"
#include "tests/support/NmeaSentence.h"
#include "tests/support/ReceiverLogs.h"
#include "tests/support/ScratchDir.h"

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
using Kind = StreamKindDetector::Kind;
using roamtrace::testing::nmea;

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The capture format of a stream, in chunks of at most 1024 bytes.
std::string asCapture(const std::string& stream)
{
    std::string out;
    for (std::size_t at = 0; at < stream.size(); at += 700) {
        const std::string chunk = stream.substr(at, 700);
        char prefix[5];
        std::snprintf(prefix, sizeof prefix, "%04X", static_cast<unsigned>(chunk.size()));
        out += prefix + chunk;
    }
    return out;
}

using roamtrace::testing::pointLine;
using roamtrace::testing::trackLine;

TEST(StreamKindDetectorTest, EveryReceiverLogIsNMEAAndItsCaptureACapture)
{
    for (const char* name : roamtrace::testing::RECEIVER_LOGS) {
        const std::string log = fileBytes(roamtrace::testing::receiverLog(name));
        EXPECT_EQ(StreamKindDetector::detect(log, true).kind, Kind::NMEA) << name;
        EXPECT_EQ(StreamKindDetector::detect(asCapture(log), true).kind, Kind::Capture) << name;
    }
}

TEST(StreamKindDetectorTest, KindsByEvidence)
{
    const std::string gga = nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string rmc = nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W");
    const std::string log = trackLine(48.1, 11.5, 0) + trackLine(48.2, 11.5, 5) + pointLine(-33.8, 151.2);
    const std::string ubx = std::string("\xb5\x62\x01\x07\x5c\x00\x24\x2a\x00\x13", 10);
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        const char* reason; // a part of it, for Unknown
    };
    const Case cases[] = {
        { "sentences", gga + rmc, Kind::NMEA, "" },
        { "a junk line before them", "\x12\x80\xff junk\r\n" + gga + rmc, Kind::NMEA, "" },
        { "binary frames between them", ubx + gga + ubx + rmc + ubx, Kind::NMEA, "" },
        { "AIS sentences first", "!AIVDM,1,1,,B,13aGhtw0R<OJf=6LgQ?Ad1FF05`L,0*24\r\n" + gga, Kind::NMEA, "" },
        { "a capture", asCapture(gga + rmc + gga), Kind::Capture, "" },
        { "a capture cut at the head's end", asCapture(gga + rmc).substr(0, 30), Kind::Unknown, "no NMEA sentence" },
        { "a track log", log, Kind::TrackLog, "" },
        { "a track log with a comment among", log + "a stray line\n" + log, Kind::TrackLog, "" },
        { "more log lines than sentences", log + log + gga, Kind::TrackLog, "" },
        { "more sentences than log lines", log + gga + rmc + gga + rmc, Kind::NMEA, "" },
        { "GPX", "<?xml version='1.0'?>\n<gpx version='1.1'><trk/></gpx>", Kind::GPX, "" },
        { "KML", "<?xml version='1.0'?>\n<kml></kml>", Kind::Unknown, "XML, but not GPX" },
        { "a PNG image", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", Kind::Unknown, "PNG image" },
        { "sentences without checksums", "$GPGGA,1\r\n$GPRMC,2\r\n", Kind::Unknown, "no NMEA sentence" },
        { "a line cut from a track log", log.substr(0, 100), Kind::Unknown, "no whole track log line" },
        { "nothing", "", Kind::Unknown, "empty" },
    };
    for (const Case& c : cases) {
        const StreamKindDetector::Result r = StreamKindDetector::detect(c.bytes, true);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        if (c.kind == Kind::Unknown) {
            EXPECT_NE(r.reason.find(c.reason), std::string::npos) << c.name << ": " << r.reason;
        }
    }
}

TEST(StreamKindDetectorTest, LooksPastTheFirst64KBUpToABoundThatTheRefusalNames)
{
    const std::string gga = nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    const std::string rmc = nmea("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W");
    std::string stream;
    while (stream.size() < 4 * StreamKindDetector::HEAD_BYTES) { // past the second window too
        stream += gga + rmc;
    }
    std::string comments;
    while (comments.size() < 66 * 1024) {
        comments += "# logged on the bench, antenna on the roof, receiver warming up\n";
    }
    // A receiver's binary start-up: bytes without a '$', so that no sentence can be framed in them.
    std::string binary;
    std::mt19937 random(7);
    while (binary.size() < 70 * 1024) {
        const char c = static_cast<char>(random() & 0xFF);
        binary += c == '$' ? '\x01' : c;
    }
    const std::string pastLimit = std::string(StreamKindDetector::LOOK_AHEAD_BYTES, 'x') + stream;
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        const char* reason; // a part of it, for Unknown
        std::size_t looked;
    };
    const Case cases[] = {
        { "66 KB of comments first", comments + stream, Kind::NMEA, "", 256 * 1024 },
        { "70 KB of binary first", binary + stream, Kind::NMEA, "", 256 * 1024 },
        { "a capture past the head", asCapture(stream), Kind::Capture, "", StreamKindDetector::HEAD_BYTES },
        { "a track log after comments", comments + trackLine(48.1, 11.5, 0) + trackLine(48.2, 11.5, 5), Kind::TrackLog,
            "", comments.size() + 2 * 145 },
        { "sentences past the bound", pastLimit, Kind::Unknown, "no GPX root element in its first 4 MB",
            StreamKindDetector::LOOK_AHEAD_BYTES },
        { "junk all looked at", comments, Kind::Unknown, "no GPX root element (all of its 66 KB looked at)",
            comments.size() },
        // A known binary format is refused on its head: its bytes could frame a sentence by chance.
        { "an image before sentences", "\x89PNG\r\n\x1a\n" + binary + stream, Kind::Unknown,
            "it looks like a PNG image", StreamKindDetector::HEAD_BYTES },
    };
    const roamtrace::test::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "input";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        for (const StreamKindDetector::Result& r :
            { StreamKindDetector::detect(c.bytes, true), StreamKindDetector::detectFile(file) }) {
            EXPECT_EQ(r.kind, c.kind);
            EXPECT_EQ(r.looked, c.looked);
            if (c.kind == Kind::Unknown) {
                EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
            }
        }
    }
}

} // namespace
} // namespace roamtrace::gpsutils
