#include "roamtrace/gpsutils/formats/ExporterToCSV.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <array>

namespace roamtrace::gpsutils {

void ExporterToCSV::addPoint(GeoPoint& p)
{
    std::array<char, GeoPoint::LINE_BUFFER_SIZE> line;
    const int n = p.formatInBuffer(line);
    write(std::string_view(line.data(), static_cast<std::size_t>(n)));
}

} // namespace roamtrace::gpsutils
