#pragma once

#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <span>
#include <string>

namespace roamtrace::maputils {

// The grid reference to offer for a point picked on a scan that is being calibrated by its
// printed kilometre grid: while every point so far was given in one grid at a crossing of its
// kilometre lines (within a metre), a new pick is offered the crossing counted from them
// (GridCrossings), for the user to confirm with one key or type over.
class GridCrossingOffer {
public:
    static constexpr double SPACING = 1000.0; // metres between the lines
    static constexpr double TOLERANCE = 1.0; // metres off a crossing that still count as on it

    // The reference of the crossing at pixel (x, y), as the position parser reads it back:
    // "32 north 413000 5124000", "UPS S 2000000 2000000", "EPSG:27700 530000 180000". Empty
    // when there are no points, or they are not all crossings of one grid.
    static std::string at(std::span<const gpsutils::MapReferencePoint> points, double x, double y);
    // The reference of grid values (metres) in the grid of an EPSG code.
    static std::string referenceText(int epsg, double easting, double northing);
    // A point's own reference in the grid it was given in, to the metre; empty for a point
    // given in degrees.
    static std::string referenceOf(const gpsutils::MapReferencePoint& point);
};

} // namespace roamtrace::maputils
