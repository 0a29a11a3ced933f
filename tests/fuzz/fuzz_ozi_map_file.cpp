// The OziExplorer map file reader on any bytes: no crash, no undefined behaviour, and every
// point it keeps has a pixel inside the range it promises and a position or grid coordinates.
#include "roamtrace/gpsutils/mapfiles/OziMapFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    roamtrace::gpsutils::OziMapFile file;
    if (const auto parsed = file.parse(std::string_view(reinterpret_cast<const char*>(data), size)); !parsed) {
        if (parsed.problem().reason().empty())
            __builtin_trap();
        return 0;
    }
    if (file.imageFileName().find_first_of("\\/") != std::string::npos)
        __builtin_trap();
    for (const auto& p : file.points) {
        if (!(p.x >= 0 && p.x <= 1e6 && p.y >= 0 && p.y <= 1e6) || !(p.hasLatLon || p.hasGrid))
            __builtin_trap();
        if (p.hasLatLon && !(std::fabs(p.lat) <= 90 && std::fabs(p.lon) <= 360))
            __builtin_trap();
    }
    return 0;
}
