#include "roamtrace/gpsutils/geo/GeoDirection.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <cmath>

namespace roamtrace::gpsutils {

GeoDirection::GeoDirection(int ix, int iy, int iz) : x(ix), y(iy), z(iz)
{ }

void GeoDirection::vectorsNorthEast(GeoPoint& pt, GeoDirection& dNorth, GeoDirection& dEast)
{
    constexpr double degToRad = 0.017453292519943295;
    const double phi = pt.getLat() * degToRad;
    const double lambda = pt.getLon() * degToRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);

    dNorth.x = -cosLambda * sinPhi;
    dNorth.y = -sinLambda * sinPhi;
    dNorth.z = cosPhi;
    const double northLength = dNorth.length();
    dNorth.x /= northLength;
    dNorth.y /= northLength;
    dNorth.z /= northLength;

    dEast.x = -sinLambda;
    dEast.y = cosLambda;
    dEast.z = 0.0;
    const double eastLength = std::sqrt(dEast.x * dEast.x + dEast.y * dEast.y);
    dEast.x /= eastLength;
    dEast.y /= eastLength;
}

double GeoDirection::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

std::string GeoDirection::toString() const
{
    return "(" + Converters::doubleToString(x) + "," + Converters::doubleToString(y) + "," +
        Converters::doubleToString(z) + ")";
}

} // namespace roamtrace::gpsutils
