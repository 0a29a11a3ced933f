#pragma once

#include <cstddef>

namespace roamtrace::gpsutils {

// Receives each checksum-verified sentence body that NMEALexer frames.
class NMEASentenceSink {
public:
    virtual ~NMEASentenceSink() = default;
    // The body runs from b[first] (the byte after "$") to b[last] (the byte before "*").
    virtual void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) = 0;
};

} // namespace roamtrace::gpsutils
