/*
 * Converts between pixels and positions through the east and north directions at a centre. The
 * caller supplies those directions, which must belong to that same centre, and the objects that
 * receive the results.
 */
#include "roamtrace/maputils/TangentPlane.h"

#include "roamtrace/gpsutils/io/Converters.h"

namespace roamtrace::maputils {

using gpsutils::Converters;
using gpsutils::GeoDirection;
using gpsutils::GeoPoint;

GeoPoint& TangentPlane::pixelToPosition(GeoPoint& centre, const GeoDirection& north,
                                        const GeoDirection& east, double scale, int cx, int cy,
                                        int x, int y, GeoPoint& dest)
{
    // Subtracting as doubles avoids integer overflow. At 0.5 pixels per metre, 10 pixels right of
    // cx are 20 m east.
    const double dx = static_cast<double>(x) - cx;
    // Rows grow downward, so the sign is turned for north.
    const double dy = static_cast<double>(cy) - y;
    return centre.moveBy(true, east, dx / scale, north, dy / scale, dest);
}

QPoint& TangentPlane::positionToPixel(GeoPoint& centre, const GeoDirection& north,
                                      const GeoDirection& east, double scale, int cx, int cy,
                                      GeoPoint& position, GeoDirection& scratch, QPoint& dest)
{
    const GeoDirection& v = centre.directionTo(position, scratch);
    const double e = v.x * east.x + v.y * east.y + v.z * east.z;
    const double n = v.x * north.x + v.y * north.y + v.z * north.z;
    dest.setX(Converters::toInt(e * scale + cx + 0.5));
    dest.setY(Converters::toInt(cy - n * scale + 0.5));
    return dest;
}

} // namespace roamtrace::maputils
