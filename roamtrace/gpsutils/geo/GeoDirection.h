#pragma once

#include <string>

namespace roamtrace::gpsutils {

class GeoPoint;

// A vector in the Earth-centred Cartesian frame of GeoPoint: a chord in metres, or a unit
// vector (local north, local east).
class GeoDirection {
public:
    GeoDirection() = default;
    GeoDirection(int ix, int iy, int iz);
    GeoDirection(double dx, double dy, double dz) : x(dx), y(dy), z(dz) { }

    // Writes pt's local north and east unit vectors; derives pt's geographic form first when
    // it is not set.
    static void vectorsNorthEast(GeoPoint& pt, GeoDirection& dNorth, GeoDirection& dEast);

    double length() const;
    std::string toString() const; // "(x,y,z)"

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace roamtrace::gpsutils
