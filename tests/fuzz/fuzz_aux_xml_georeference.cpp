// The .aux.xml georeferencing reader on any bytes: no crash, no undefined behaviour, no entity
// expanded. What it takes is a finite geotransform and a bounded coordinate system, or finite
// ground control points with an order of axes; what it refuses says why.
#include "roamtrace/maputils/import/AuxXmlGeoreference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::maputils::AuxXmlGeoreference;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto g = AuxXmlGeoreference::parse(text);
    if (!g) {
        if (g.problem().reason().empty())
            __builtin_trap();
        return 0;
    }
    for (const double v : g->geoTransform) {
        if (!std::isfinite(v))
            __builtin_trap();
    }
    if (g->srs.size() > (1 << 16) || static_cast<std::size_t>(g->srs.size()) > size)
        __builtin_trap();
    if (g->gcps.size() > AuxXmlGeoreference::MAXGCPS || (g->hasGeoTransform && !g->gcps.empty()))
        __builtin_trap();
    for (const auto& p : g->gcps) {
        if (!std::isfinite(p.pixel) || !std::isfinite(p.line) || !std::isfinite(p.x) || !std::isfinite(p.y))
            __builtin_trap();
    }
    // An axis order is a permutation of 1..n.
    const auto& axes = g->gcpAxisMapping;
    for (std::size_t k = 0; k < axes.size(); ++k) {
        if (axes.size() < 2 || axes.size() > 3 || axes[k] < 1 || axes[k] > static_cast<int>(axes.size()) ||
            std::count(axes.begin(), axes.end(), axes[k]) != 1)
            __builtin_trap();
    }
    return 0;
}
