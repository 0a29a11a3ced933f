// The .aux.xml georeferencing reader on any bytes: no crash, no undefined behaviour, no entity
// expanded. What it takes is a finite geotransform and a bounded coordinate system; what it
// refuses says why.
#include "roamtrace/maputils/import/AuxXmlGeoreference.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::maputils::AuxXmlGeoreference;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QString error;
    const auto g = AuxXmlGeoreference::parse(text, &error);
    if (!g) {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const double v : g->geoTransform) {
        if (!std::isfinite(v))
            __builtin_trap();
    }
    if (g->srs.size() > (1 << 16) || static_cast<std::size_t>(g->srs.size()) > size)
        __builtin_trap();
    return 0;
}
