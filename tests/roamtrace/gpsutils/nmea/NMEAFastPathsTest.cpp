// The fast paths of the NMEA reading (the word-at-a-time sentence scanner, the GSV field
// reader, the stream buffer) pinned to the plain forms they stand for, on generated sentences.

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "tests/support/NmeaSentence.h"

#include <gtest/gtest.h>

#include <cctype>

#include <random>
#include <span>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

struct Bodies : NMEASentenceSink {
    std::vector<std::string> seen;
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override
    {
        seen.emplace_back(b + first, last - first + 1);
    }
};

// The framing rule byte by byte: from each "$" to the next "$" or "*"; a "*" with two bytes
// after it closes a sentence whose non-empty body's XOR equals those two as hexadecimal.
std::vector<std::string> plainFraming(const std::string& s)
{
    std::vector<std::string> bodies;
    std::size_t i = s.find('$');
    while (i != std::string::npos) {
        unsigned sum = 0;
        std::size_t j = i + 1;
        for (; j < s.size() && s[j] != '$' && s[j] != '*'; ++j)
            sum ^= static_cast<unsigned char>(s[j]);
        if (j == s.size())
            break;
        if (s[j] == '$') {
            i = j;
            continue;
        }
        if (s.size() - j <= 2)
            break;
        // Checksum digits in either case; anything else matches no checksum.
        const std::string digits = s.substr(j + 1, 2);
        const bool hex = std::isxdigit(static_cast<unsigned char>(digits[0])) && std::isxdigit(static_cast<unsigned char>(digits[1]));
        if (j > i + 1 && hex && std::stoi(digits, nullptr, 16) == int(sum))
            bodies.push_back(s.substr(i + 1, j - i - 1));
        i = s.find('$', j + 1);
    }
    return bodies;
}

// A stream of sentences of every length around the scanner's 8-byte steps, with bytes of any
// kind, wrong and lower-case checksums, stray "$" and "*" and noise between them.
std::string generatedStream(std::mt19937& random, int sentences)
{
    static const std::string bytes = "0123456789ABCDEFabcdef,,,,.-+ NSEW\t\r\x80\xff";
    std::string out;
    for (int k = 0; k < sentences; ++k) {
        std::string body;
        const std::size_t length = random() % 90;
        for (std::size_t i = 0; i < length; ++i)
            body += bytes[random() % bytes.size()];
        std::string sentence = testing::nmea(body);
        switch (random() % 10) {
        case 0: sentence[sentence.size() - 3] ^= 1; break;                              // wrong digit
        case 1: sentence[sentence.size() - 3] = char(std::tolower(sentence[sentence.size() - 3])); break;
        case 2: sentence.insert(random() % sentence.size(), 1, "$*"[random() % 2]); break;
        case 3: out += bytes.substr(0, random() % bytes.size()); break;                  // noise before
        default: break;
        }
        out += sentence;
    }
    return out;
}

TEST(NMEAFastPaths, SentenceScannerFramesAsTheByteRule)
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

TEST(NMEAFastPaths, StreamBufferFramesAsTheWholeStream)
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
            const std::size_t n = std::min({stream.size() - pos, buffer.spaceLeft(), std::size_t(1 + random() % 300)});
            std::copy_n(stream.data() + pos, n, buffer.space());
            buffer.added(n);
            pos += n;
            buffer.decode(cut);
        }
        ASSERT_EQ(cut.seen, whole.seen) << "round " << round;
    }
}

TEST(NMEAFastPaths, StreamBufferDropsAnUnfinishedSentenceTooLongForNMEA)
{
    const std::string good = testing::nmea("GPXXX,1");
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> bodies;
    };
    const Case cases[] = {
        {"endless sentence, then a good one", "$" + std::string(5000, 'x') + good, {"GPXXX,1"}},
        {"a sentence of MAXHELD bytes kept across reads",
         testing::nmea(std::string(NMEAStreamBuffer::MAXHELD - 6, 'y')), {std::string(NMEAStreamBuffer::MAXHELD - 6, 'y')}},
        {"noise without $", std::string(5000, 'z') + good, {"GPXXX,1"}},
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

TEST(NMEAFastPaths, GSVFieldReaderReadsAsTheGeneralParser)
{
    // Fields of digits (up to 9, past the reader's word), empty, blank-padded, signed, decimal,
    // lettered; too few or too many of them.
    std::mt19937 random(13);
    static const char* const odd[] = {"", " 7", "7 ", "-3", "+3", "1.5", "A", "0x1", "999999999", "12345678"};
    int fast = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string sentence = "$GPGSV";
        const int fields = 1 + int(random() % 24);
        for (int f = 0; f < fields; ++f) {
            sentence += ',';
            if (random() % 8 == 0) {
                sentence += odd[random() % std::size(odd)];
            } else {
                const int digits = int(random() % 4);
                for (int d = 0; d < digits; ++d)
                    sentence += char('0' + random() % 10);
            }
        }
        const int first = 7;
        const int last = int(sentence.size()) - 1;
        int general[19] = {};
        Converters::parseCSVSentence(NMEADecoder::fGPGSV, std::span<const char>(sentence.data(), sentence.size()), first,
                                     last, {}, general, {});
        int quick[19];
        if (NMEADecoder::readGSVFields(sentence.data(), first, last, quick)) {
            ++fast;
            for (int i = 0; i < 19; ++i)
                ASSERT_EQ(quick[i], general[i]) << sentence << " field " << i;
        }
    }
    EXPECT_GT(fast, 5000) << "the fast reader took too few sentences to be pinned";
}

} // namespace
} // namespace roamtrace::gpsutils
