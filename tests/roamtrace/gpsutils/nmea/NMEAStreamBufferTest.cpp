#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "tests/roamtrace/gpsutils/nmea/GeneratedNmea.h"
#include "tests/support/NmeaSentence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

using Bodies = roamtrace::testing::SentenceBodies;
using roamtrace::testing::generatedStream;

TEST(NMEAStreamBufferTest, StreamBufferFramesAsTheWholeStream)
{
    // Cut anywhere, read in any sizes, the buffer hands over the sentences of the whole stream.
    std::mt19937 random(12);
    for (int round = 0; round < 200; ++round) {
        const std::string stream = generatedStream(random, 30);
        Bodies whole;
        NMEALexer::parseNMEAContent(stream.data(), stream.size(), whole);
        NMEAStreamBuffer buffer;
        Bodies cut;
        for (std::size_t pos = 0; pos < stream.size();) {
            const std::size_t n =
                std::min({ stream.size() - pos, buffer.spaceLeft(), std::size_t(1 + random() % 300) });
            std::copy_n(stream.data() + pos, n, buffer.space());
            buffer.added(n);
            pos += n;
            buffer.decode(cut);
        }
        ASSERT_EQ(cut.seen, whole.seen) << "round " << round;
    }
}

TEST(NMEAStreamBufferTest, StreamBufferDropsAnUnfinishedSentenceTooLongForNMEA)
{
    const std::string good = testing::nmea("GPXXX,1");
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> bodies;
    };
    const Case cases[] = {
        { "endless sentence, then a good one", "$" + std::string(5000, 'x') + good, { "GPXXX,1" } },
        { "a sentence of MAXHELD bytes kept across reads",
            testing::nmea(std::string(NMEAStreamBuffer::MAXHELD - 6, 'y')),
            { std::string(NMEAStreamBuffer::MAXHELD - 6, 'y') } },
        { "noise without $", std::string(5000, 'z') + good, { "GPXXX,1" } },
    };
    for (const Case& c : cases) {
        NMEAStreamBuffer buffer;
        Bodies sink;
        for (const char byte : c.stream) { // the worst cut: one byte a read
            *buffer.space() = byte;
            buffer.added(1);
            buffer.decode(sink);
            ASSERT_LE(buffer.held(), NMEAStreamBuffer::MAXHELD) << c.name;
        }
        EXPECT_EQ(sink.seen, c.bodies) << c.name;
    }
}

} // namespace
} // namespace roamtrace::gpsutils
