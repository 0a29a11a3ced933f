// gpsd's watch stream through the filter that keeps the NMEA lines, cut into reads at random
// places: the result never depends on the cuts, never grows, and holds no line that began
// with "{".

#include "roamtrace/gpsutils/receiver/GpsdStreamFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::GpsdStreamFilter;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the cut length (1..256), the rest is the stream.
    const std::size_t cut = static_cast<std::size_t>(data[0]) + 1;
    const char* in = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    std::vector<char> whole(n + 1);
    GpsdStreamFilter once;
    const std::size_t kept = once.filter(in, n, whole.data());
    if (kept > n) {
        __builtin_trap();
    }

    // In place, as the port filters its reads, cut by cut.
    std::string pieces(in, n);
    GpsdStreamFilter cutUp;
    std::size_t stored = 0;
    for (std::size_t at = 0; at < n; at += cut) {
        const std::size_t take = std::min(cut, n - at);
        std::memmove(pieces.data() + stored, pieces.data() + at, take);
        stored += cutUp.filter(pieces.data() + stored, take, pieces.data() + stored);
    }
    if (stored != kept || std::memcmp(pieces.data(), whole.data(), kept) != 0) {
        __builtin_trap();
    }
    // No kept line begins with "{".
    bool atLineStart = true;
    for (std::size_t i = 0; i < kept; ++i) {
        if (atLineStart && whole[i] == '{') {
            __builtin_trap();
        }
        atLineStart = whole[i] == '\n';
    }
    return 0;
}
