// TrackPoint::readFromLogLine (and GeoPoint's point line) on any bytes; an accepted line is
// written again, which must fit its fixed width.
#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace roamtrace::gpsutils;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    char buf[GeoPoint::LINE_BUFFER_SIZE];
    TrackPoint point;
    if (point.readFromLogLine(line)) {
        if (point.formatInBuffer(buf) != TrackPoint::TRACK_LINE_LENGTH) {
            std::abort();
        }
    }
    GeoPoint plain;
    if (plain.readFromLogLine(line)) {
        if (plain.formatInBuffer(buf) != GeoPoint::POINT_LINE_LENGTH) {
            std::abort();
        }
    }
    return 0;
}
