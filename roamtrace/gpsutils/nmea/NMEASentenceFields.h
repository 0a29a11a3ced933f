#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace roamtrace::gpsutils {

// The comma-separated fields of one verified sentence body b[first..last] (after the type and
// its comma), cut at its commas once when first asked for; a field past the last is empty,
// the last of MAX keeps any further commas. Views into b.
class NMEASentenceFields {
public:
    static constexpr std::size_t MAX = 24;

    NMEASentenceFields(const char* b, int firstByte, int lastByte) : bytes(b), first(firstByte), last(lastByte) { }

    std::string_view operator[](std::size_t i) const
    {
        if (!isCut) {
            cut();
        }
        if (i >= myCount) {
            return {};
        }
        const std::uint32_t start = i == 0 ? 0 : myEnds[i - 1] + 1;
        return { bytes + first + start, myEnds[i] - start };
    }

    const char* const bytes;
    const int first;
    const int last;

private:
    // Eight bytes at a time, the commas of each word as bits: fields are a few bytes each, too
    // short for a search call per field to pay, and a test per byte mispredicts at each comma.
    void cut() const
    {
        isCut = true;
        const auto length = static_cast<std::uint32_t>(std::max(0, last - first + 1));
        const char* const body = bytes + first;
        myCount = 0;
        std::uint32_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
            constexpr std::uint64_t commas = 0x2C2C2C2C2C2C2C2Cull;
            for (; length - i >= 8 && myCount + 9 < MAX; i += 8) {
                std::uint64_t w = 0;
                std::memcpy(&w, body + i, 8);
                const std::uint64_t x = w ^ commas;
                std::uint64_t marks = ~(((x & lows) + lows) | x | lows); // exact: high bit per comma
                while (marks != 0) {
                    myEnds[myCount++] = i + static_cast<std::uint32_t>(std::countr_zero(marks) / 8);
                    marks &= marks - 1;
                }
            }
        }
        for (; i < length && myCount + 1 < MAX; ++i) {
            if (body[i] == ',') {
                myEnds[myCount++] = i;
            }
        }
        myEnds[myCount++] = length;
    }

    // Where each field ends (its comma, or the body's end), from the body's first byte; left
    // unset past myCount, so that a sentence costs no clearing.
    mutable std::uint32_t myEnds[MAX];
    mutable std::size_t myCount = 0;
    mutable bool isCut = false;
};

} // namespace roamtrace::gpsutils
