#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <QPoint>

namespace roamtrace::maputils {

// The plane tangent to the Earth at a centre, north up, east right, one scale for both axes:
// the pixel space of a calibrated map and of the tiled map set. The centre lies at pixel
// (cx, cy); scale is in pixels per metre.
//
// Pixel to position goes back to the sphere along the Earth radius, position to pixel
// projects onto the plane, so the two are not exact inverses: a round trip moves a point d
// metres from the centre by about d^3 / (2 R^2), 0.1 m at 20 km.
class TangentPlane {
public:
    static gpsutils::GeoPoint& pixelToPosition(gpsutils::GeoPoint& centre,
                                               const gpsutils::GeoDirection& north,
                                               const gpsutils::GeoDirection& east, double scale,
                                               int cx, int cy, int x, int y,
                                               gpsutils::GeoPoint& dest);
    // Rounded to the nearest pixel by adding 0.5 and dropping the fraction toward zero
    // (-3.7 gives -3); saturates at the 32-bit range, NaN gives 0.
    static QPoint& positionToPixel(gpsutils::GeoPoint& centre, const gpsutils::GeoDirection& north,
                                   const gpsutils::GeoDirection& east, double scale, int cx,
                                   int cy, gpsutils::GeoPoint& position,
                                   gpsutils::GeoDirection& scratch, QPoint& dest);
};

} // namespace roamtrace::maputils
