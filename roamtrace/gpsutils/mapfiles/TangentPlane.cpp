#include "roamtrace/gpsutils/mapfiles/TangentPlane.h"

#include "roamtrace/gpsutils/io/Converters.h"

#include <cmath>

namespace roamtrace::gpsutils {

GeoPoint& TangentPlane::pixelToPosition(GeoPoint& centre, const GeoDirection& north, const GeoDirection& east,
    double scale, int cx, int cy, int x, int y, GeoPoint& dest)
{
    const double dx = static_cast<double>(x) - cx;
    const double dy = static_cast<double>(cy) - y;
    return centre.moveBy(true, east, dx / scale, north, dy / scale, dest);
}

void TangentPlane::positionToPixel(GeoPoint& centre, const GeoDirection& north, const GeoDirection& east, double scale,
    int cx, int cy, GeoPoint& position, GeoDirection& scratch, std::int32_t& x, std::int32_t& y)
{
    const PlaneTransform::Point m = planeOf(centre, north, east, position, scratch);
    x = Converters::toInt(m.x * scale + cx + 0.5);
    y = Converters::toInt(cy - m.y * scale + 0.5);
}

PlaneTransform::Point TangentPlane::planeOf(
    GeoPoint& centre, const GeoDirection& north, const GeoDirection& east, GeoPoint& position, GeoDirection& scratch)
{
    const GeoDirection& v = centre.directionTo(position, scratch);
    return { v.x * east.x + v.y * east.y + v.z * east.z, v.x * north.x + v.y * north.y + v.z * north.z };
}

bool TangentPlane::pairTransform(MapReferencePoint& pt1, MapReferencePoint& pt2, int cx, int cy, double& scale,
    GeoPoint& centre, GeoDirection& north, GeoDirection& east)
{
    const double dx = static_cast<double>(pt2.iX) - pt1.iX;
    const double dy = static_cast<double>(pt2.iY) - pt1.iY;
    const double s = std::sqrt(dx * dx + dy * dy) / pt1.distance(pt2);
    // Two points on one pixel or one position give no scale (0 or infinite).
    if (!(s > 0.0) || !std::isfinite(s)) {
        return false;
    }
    scale = s;
    GeoDirection::vectorsNorthEast(pt1, north, east);
    pt1.moveBy(
        true, east, (cx - static_cast<double>(pt1.iX)) / s, north, (static_cast<double>(pt1.iY) - cy) / s, centre);
    GeoDirection::vectorsNorthEast(centre, north, east);
    return true;
}

} // namespace roamtrace::gpsutils
