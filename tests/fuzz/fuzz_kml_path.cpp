// The KML path import on any bytes: no crash, no undefined behaviour; pixels and altitudes of
// the reference points are never touched, and a document that is not well-formed changes
// nothing and says why.
#include "roamtrace/gpsutils/mapfiles/KmlPathReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::MapReferencePoint;
    std::vector<MapReferencePoint> points{ MapReferencePoint(1, 1, 10, 11), MapReferencePoint(2, 2, 20, 21),
        MapReferencePoint(3, 3, 30, 31) };
    const auto read = roamtrace::gpsutils::KmlPathReader::applyText(
        std::string_view(reinterpret_cast<const char*>(data), size), points);
    const int given = read ? *read : -1;
    if (given < -1 || given > 3 || (given == -1 && read.problem().text().empty()))
        __builtin_trap();
    if (given == -1 && (points[0].lat != 1 || points[1].lat != 2 || points[2].lat != 3))
        __builtin_trap();
    for (int k = 0; k < given; ++k) {
        const MapReferencePoint& p = points[static_cast<std::size_t>(k)];
        if (!(p.lat >= -90.0 && p.lat <= 90.0 && p.lon >= -180.0 && p.lon <= 180.0))
            __builtin_trap();
    }
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (points[k].iX != static_cast<int>(10 * (k + 1)) || points[k].altSeaLevel != 0.0)
            __builtin_trap();
    }
    return 0;
}
