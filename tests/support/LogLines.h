#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include <array>
#include <cstddef>
#include <string>

namespace roamtrace::testing {

// One track log line of a track point, as the tracer writes it: altitude 35 m, 14 March 2005,
// `seconds` after 12:35:00 and after the start of its recording.
inline std::string trackLine(double lat, double lon, double seconds)
{
    gpsutils::TrackPoint p;
    p.lat = lat;
    p.lon = lon;
    p.altSeaLevel = 35.0;
    p.date = 140305;
    p.time = 123500.0 + seconds;
    p.durationHere = seconds;
    p.computeTime();
    p.computeLatLonToUTMRef();
    std::array<char, 256> buf{};
    const int n = p.formatInBuffer(buf);
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

// One track log line of a plain point (a waypoint), without altitude.
inline std::string pointLine(double lat, double lon)
{
    gpsutils::GeoPoint p;
    p.lat = lat;
    p.lon = lon;
    p.altSeaLevel = -1.0;
    std::array<char, 256> buf{};
    const int n = p.formatInBuffer(buf);
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

} // namespace roamtrace::testing
