#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "tests/roamtrace/gpsutils/nmea/GeneratedNmea.h"
#include "tests/support/NmeaSentence.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

constexpr const char* GGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

using roamtrace::testing::nmea;

using Bodies = roamtrace::testing::SentenceBodies;
using roamtrace::testing::generatedStream;
using roamtrace::testing::plainFraming;

std::size_t frame(const std::string& s, Bodies& sink)
{
    return NMEALexer::parseNMEAContent(s.data(), s.size(), sink);
}

TEST(NMEALexerTest, FramingAndChecksums)
{
    struct Case {
        const char* name;
        std::string input;
        std::size_t consumed; // npos: all of it
        std::vector<std::string> bodies;
    };
    const std::string gga = GGA;
    const std::size_t all = std::string::npos;
    const Case cases[] = {
        { "good sentence", gga, all, { gga.substr(1, gga.find('*') - 1) } },
        { "one checksum digit changed", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48\r\n", all,
            {} },
        { "upper-case letter digits", "$GPXXX,l*0F\r\n", all, { "GPXXX,l" } },
        { "the same in lower case", "$GPXXX,l*0f\r\n", all, { "GPXXX,l" } },
        { "checksum digits that are no hex", "$GPXXX,l*0:\r\n", all, {} },
        { "after binary junk on the same line", "\xb5\x62\x01\x07\x5c\x00\xff\x24" + gga, all,
            { gga.substr(1, gga.find('*') - 1) } },
        { "an AIS sentence is passed over", "!AIVDM,1,1,,B,13aGhtw0R<OJf=6LgQ?Ad1FF05`L,0*24\r\n", all, {} },
        { "noise around", "xx\r\n" + gga + "junk*zz", all, { gga.substr(1, gga.find('*') - 1) } },
        { "no checksum, abandoned by the next $", "$GPAAA,1\r\n" + nmea("GPBBB,2"), all, { "GPBBB,2" } },
        { "open at the end is kept from its $", "ab$GPGGA,1", 2, {} },
        { "star next-to-last waits for its digits", "ab$GPGGA,1*4", 2, {} },
        { "star last waits too", "$GPGGA,1*", 0, {} },
        { "empty body", "$*00", all, {} },
    };
    for (const Case& c : cases) {
        Bodies sink;
        const std::size_t n = frame(c.input, sink);
        EXPECT_EQ(n, c.consumed == all ? c.input.size() : c.consumed) << c.name;
        EXPECT_EQ(sink.seen, c.bodies) << c.name;
    }
}

TEST(NMEALexerTest, SentenceScannerFramesAsTheByteRule)
{
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const std::string stream = generatedStream(random, 20);
        Bodies sink;
        const std::size_t consumed = NMEALexer::parseNMEAContent(stream.data(), stream.size(), sink);
        const std::vector<std::string> expected = plainFraming(stream.substr(0, consumed));
        ASSERT_EQ(sink.seen, expected) << "round " << round;
        ASSERT_EQ(plainFraming(stream), expected) << "nothing framed lies after what was kept";
    }
}

} // namespace
} // namespace roamtrace::gpsutils
