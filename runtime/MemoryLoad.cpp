#include "runtime/MemoryLoad.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

namespace ivu {

namespace {

// The number of kB after "Name:" at the start of a line; -1 when the line is missing.
long long field(std::string_view text, std::string_view name)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
            std::size_t digits = line.find_first_of("0123456789", name.size() + 1);
            if (digits == std::string_view::npos)
                return -1;
            long long value = -1;
            std::from_chars(line.data() + digits, line.data() + line.size(), value);
            return value;
        }
        at = end + 1;
    }
    return -1;
}

} // namespace

int MemoryLoad::fromMeminfo(std::string_view text)
{
    const long long total = field(text, "MemTotal");
    const long long available = field(text, "MemAvailable");
    if (total <= 0 || available < 0)
        return -1;
    if (available >= total)
        return 0;
    return static_cast<int>(100 - available * 100 / total);
}

int MemoryLoad::percent()
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr)
        return -1;
    char buffer[4096];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return fromMeminfo(std::string_view(buffer, n));
}

} // namespace ivu
