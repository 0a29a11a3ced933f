// A typed position on any bytes, in the context of each kind of format: no crash, no undefined
// behaviour; a text read gives a finite position on the Earth and says what it understood, a
// text refused says why.
#include "roamtrace/maputils/model/PositionParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::CoordinateFormat;
    if (size > 200)
        return 0; // a typed line, not a file
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const CoordinateFormat context : { CoordinateFormat{ CoordinateFormat::Kind::DMS, 5, 0 },
             CoordinateFormat{ CoordinateFormat::Kind::OSGBNumeric, 5, 0 } }) {
        const auto p = roamtrace::maputils::PositionParser(context).parse(text);
        if (p) {
            if (!(std::isfinite(p->lat) && std::isfinite(p->lon) && std::fabs(p->lat) <= 90 &&
                    std::fabs(p->lon) <= 180))
                __builtin_trap();
            if (p->understood.empty())
                __builtin_trap();
        } else if (p.problem().reason().empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
