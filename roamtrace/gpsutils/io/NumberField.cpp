#include "roamtrace/gpsutils/io/NumberField.h"

namespace roamtrace::gpsutils {

std::size_t NumberField::split(std::string_view line, std::span<std::string_view> out)
{
    std::size_t n = 0;
    while (n < out.size()) {
        const std::size_t comma = n + 1 < out.size() ? line.find(',') : std::string_view::npos;
        out[n++] = line.substr(0, comma);
        if (comma == std::string_view::npos) {
            break;
        }
        line.remove_prefix(comma + 1);
    }
    return n;
}

} // namespace roamtrace::gpsutils
