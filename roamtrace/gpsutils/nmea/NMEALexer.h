#pragma once

#include <cstddef>

namespace roamtrace::gpsutils {

class NMEASentenceSink;

// NMEA 0183 framing and checksums over raw bytes; what a sentence means is the sink's business.
// A sentence runs from "$" to "*" followed by two hexadecimal digits (either case), which must
// equal the XOR of the bytes between. It may start anywhere in a line: after noise, after a
// receiver's binary frames. Anything else, "!" sentences (AIS) included, is skipped without a word.
class NMEALexer {
public:
    // Frames the sentences in b[0..len) and hands each good body to sink. Returns how many bytes
    // are consumed: len, or the index of the "$" of a sentence still incomplete, which the caller
    // keeps for the next chunk.
    static std::size_t parseNMEAContent(const char* b, std::size_t len, NMEASentenceSink& sink);
};

} // namespace roamtrace::gpsutils
