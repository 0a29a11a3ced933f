// One UDP sender's bytes cut into datagrams at random places, through the joiner of sentences:
// it loses no byte, adds nothing but line ends, and passes on the same checksummed sentences
// whatever the cuts.

#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/receiver/DatagramSentenceJoiner.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Sentences : roamtrace::gpsutils::NMEASentenceSink {
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override
    {
        found.emplace_back(b + first, last + 1 - first);
    }
    std::vector<std::string> found;
};

std::string withoutLineEnds(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> sentencesOf(const std::string& stream)
{
    roamtrace::gpsutils::NMEAStreamBuffer buffer;
    Sentences s;
    buffer.feed(stream, s);
    return s.found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::DatagramSentenceJoiner;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the datagram length (1..256), the rest is what the sender sends.
    const std::size_t cut = static_cast<std::size_t>(data[0]) + 1;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto join = [&in](std::size_t length) {
        DatagramSentenceJoiner joiner;
        std::string out;
        for (std::size_t at = 0; at < in.size(); at += length) {
            joiner.add("sender", in.substr(at, length), out);
        }
        joiner.flush(out);
        return out;
    };
    const std::string cutUp = join(cut);
    const std::string whole = join(in.size() + 1);
    if (withoutLineEnds(cutUp) != withoutLineEnds(in) || withoutLineEnds(whole) != withoutLineEnds(in)) {
        __builtin_trap();
    }
    if (sentencesOf(cutUp) != sentencesOf(whole)) {
        __builtin_trap();
    }
    return 0;
}
