// The world file reader on any bytes: no crash, no undefined behaviour. A file it takes gives
// six finite numbers, only lines of digits, signs, points, exponents and blanks are taken, and
// each reads to the value the standard reader gives; a file it refuses says why.
#include "roamtrace/maputils/import/WorldFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::maputils::WorldFile;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto gt = WorldFile::parse(text);
    if (!gt) {
        if (gt.problem().reason().empty())
            __builtin_trap();
        return 0;
    }
    for (const double v : *gt) {
        if (!std::isfinite(v))
            __builtin_trap();
    }
    if (text.find_first_not_of("0123456789+-.eE \t\r\n") != std::string_view::npos)
        __builtin_trap();
    // Each line it took reads to the same value as the standard reader makes of it.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line(text.substr(at, end - at));
        if (const auto v = WorldFile::number(line); v && *v != std::strtod(line.c_str(), nullptr) + 0.0)
            __builtin_trap();
        at = end + 1;
    }
    return 0;
}
