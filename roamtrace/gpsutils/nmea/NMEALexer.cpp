#include "roamtrace/gpsutils/nmea/NMEALexer.h"

#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace roamtrace::gpsutils {

namespace {
constexpr char DOLLAR = '$';
constexpr char STAR = '*';

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// High bit of each byte of w equal to c; bytes after the first such byte may be marked
// wrongly, so only the lowest mark counts.
inline std::uint64_t bytesEqual(std::uint64_t w, unsigned char c)
{
    const std::uint64_t x = w ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

// Scans b[j..len) for the "$" or "*" that ends a sentence body, XOR-ing the bytes before it
// into sum; returns its index, or len. Eight bytes a step: this loop sees every byte of the
// stream.
inline std::size_t scanBody(const char* b, std::size_t j, std::size_t len, unsigned& sum)
{
    std::uint64_t acc = 0;
    if constexpr (std::endian::native == std::endian::little) {
        while (len - j >= 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, b + j, 8);
            const std::uint64_t marks = bytesEqual(w, DOLLAR) | bytesEqual(w, STAR);
            if (marks != 0) {
                const int k = std::countr_zero(marks) / 8; // bytes before the mark
                acc ^= k == 0 ? 0 : w & (~0ull >> (64 - 8 * k));
                j += static_cast<std::size_t>(k);
                acc ^= acc >> 32;
                acc ^= acc >> 16;
                acc ^= acc >> 8;
                sum = static_cast<unsigned>(acc & 0xFF);
                return j;
            }
            acc ^= w;
            j += 8;
        }
        acc ^= acc >> 32;
        acc ^= acc >> 16;
        acc ^= acc >> 8;
    }
    unsigned x = static_cast<unsigned>(acc & 0xFF);
    for (; j < len; ++j) {
        const char c = b[j];
        if (c == DOLLAR || c == STAR) {
            break;
        }
        x ^= static_cast<unsigned char>(c);
    }
    sum = x;
    return j;
}

// The value of each byte as a hexadecimal digit, upper or lower case (some receivers write
// "*6a"); -1 for any other byte, so that no checksum equals a pair holding one.
constexpr auto kHexValue = [] {
    std::array<std::int16_t, 256> v{};
    v.fill(-1);
    for (std::size_t c = 0; c < 10; ++c) {
        v['0' + c] = static_cast<std::int16_t>(c);
    }
    for (std::size_t c = 0; c < 6; ++c) {
        v['A' + c] = v['a' + c] = static_cast<std::int16_t>(10 + c);
    }
    return v;
}();

inline int hexPair(const char* p)
{
    const int hi = kHexValue[static_cast<unsigned char>(p[0])];
    const int lo = kHexValue[static_cast<unsigned char>(p[1])];
    return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}
} // namespace

std::size_t NMEALexer::parseNMEAContent(const char* b, std::size_t len, NMEASentenceSink& sink)
{
    std::size_t i = 0;
    while (i < len) {
        // Outside a sentence only "$" matters.
        const void* d = std::memchr(b + i, DOLLAR, len - i);
        if (d == nullptr) {
            return len;
        }
        const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(d) - b);
        unsigned sum = 0;
        const std::size_t j = scanBody(b, start + 1, len, sum);
        if (j == len) {
            return start; // still open: keep it from its "$"
        }
        if (b[j] == DOLLAR) {
            i = j; // the open sentence is abandoned for the new one
            continue;
        }
        if (len - j <= 2) {
            return start; // the checksum digits have not arrived yet
        }
        if (j > start + 1 && hexPair(b + j + 1) == static_cast<int>(sum)) {
            sink.analyseNMEAValues(b, start + 1, j - 1);
        }
        i = j + 1;
    }
    return len;
}

} // namespace roamtrace::gpsutils
