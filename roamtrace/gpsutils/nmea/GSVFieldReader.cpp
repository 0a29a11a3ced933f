#include "roamtrace/gpsutils/nmea/GSVFieldReader.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace roamtrace::gpsutils {

namespace {

constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
constexpr std::uint64_t kZeros = 0x3030303030303030ull; // "00000000"

// Bit i set when p[i] is c, for i < n <= 64.
[[gnu::always_inline]] inline std::uint64_t charBits(const char* p, std::size_t n, char c)
{
    const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t x = w ^ pattern;
        const std::uint64_t zero = ~(((x & kLows) + kLows) | x) & kHighs; // exact, per byte
        bits |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << i; // one bit per byte
    }
    for (; i < n; ++i) {
        bits |= static_cast<std::uint64_t>(p[i] == c) << i;
    }
    return bits;
}

// The value of the len (<= 8) bytes before end as decimal digits, read at once with the bytes
// before them (the 8 bytes before end must be readable); their high bits land in bad when any
// of the len is not a digit.
[[gnu::always_inline]] inline std::uint32_t digitsValue(const char* end, std::size_t len, std::uint64_t& bad)
{
    if (len <= 4) {
        // Most fields (elevations, azimuths, SNRs): the same in four lanes.
        std::uint32_t w = 0;
        std::memcpy(&w, end - 4, 4);
        // The digits behind leading "0"s in place of the bytes before them: "0123".
        const auto keep = static_cast<std::uint32_t>(~0ull << (8 * (4 - len)));
        const std::uint32_t y = (w & keep) | (0x30303030u & ~keep);
        bad |= ((y + 0x46464646u) | (y - 0x30303030u)) & 0x80808080u;
        std::uint32_t v = y - 0x30303030u;
        v = v * 10 + (v >> 8); // 10 d0 + d1, 10 d2 + d3
        return ((v & 0x00FF00FFu) * (1 + (100u << 16))) >> 16; // 100 (10 d0 + d1) + 10 d2 + d3
    }
    std::uint64_t w = 0;
    std::memcpy(&w, end - 8, 8);
    const std::uint64_t keep = ~0ull << (8 * (8 - len)); // len 5..8: a shift of 0..24
    const std::uint64_t y = (w & keep) | (kZeros & ~keep);
    bad |= ((y + 0x4646464646464646ull) | (y - kZeros)) & kHighs;
    std::uint64_t v = y - kZeros;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<std::uint32_t>(v);
}

// Reads b[first..last] as comma-separated unsigned decimal integers into out[0..n), exactly as
// Converters::parseCSVSentence does with a code of n "I"s into fresh zero slots, and returns
// true; false, with out unspecified, when that reader must decide (a field of anything but up
// to 8 digits, a long body). The comma positions come first, as bits, so that the fields are
// read independently of one another, eight bytes at a time: a satellite message is some sixty
// bytes of short fields, whose ends a byte loop mispredicts or waits on, field after field.
// A field is read as the eight bytes that end with it; the fields start at least seven bytes
// into b (after "$", talker, type and comma), so those reads stay inside b.
template <std::size_t n>
[[nodiscard]] bool readDigitFields(const char* b, int first, int last, int* out)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    if (first < 7 || first > last + 1 || last - first >= 62) {
        return false;
    }
    // Both non-negative here: first >= 7, last + 1 >= first.
    const std::size_t len = static_cast<std::size_t>(last + 1) - static_cast<std::size_t>(first);
    const char* body = b + first;
    std::uint64_t ends = charBits(body, len, ',') | (1ull << len); // the body's end closes the last
    std::uint64_t bad = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (start > len) {
            out[i] = 0; // the body has fewer fields
            continue;
        }
        const auto end = static_cast<std::size_t>(std::countr_zero(ends));
        ends &= ends - 1;
        if (end - start > 8) {
            return false;
        }
        out[i] = static_cast<int>(digitsValue(body + end, end - start, bad));
        start = end + 1;
    }
    return bad == 0;
}

} // namespace

bool GSVFieldReader::read(const char* b, int first, int last, int (&out)[FIELDS])
{
    return readDigitFields<FIELDS>(b, first, last, out);
}

} // namespace roamtrace::gpsutils
