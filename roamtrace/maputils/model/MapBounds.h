#pragma once

namespace roamtrace::maputils {

class CalibratedMap;

// The latitude and longitude box of a calibrated map, degrees: around its whole edge (the edge
// of a map near a pole bulges past its corners), longitudes unwrapped around the map's centre
// (a map across 180 degrees has bounds past it, as 179 to 181), and a pole inside the map
// takes its latitude and every longitude.
struct MapBounds {
    double minLat = 0.0;
    double maxLat = 0.0;
    double minLon = 0.0;
    double maxLon = 0.0;

    static MapBounds of(CalibratedMap& map);
};

} // namespace roamtrace::maputils
