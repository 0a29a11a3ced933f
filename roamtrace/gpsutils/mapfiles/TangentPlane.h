#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"
#include "roamtrace/gpsutils/mapfiles/PlaneTransform.h"

#include <cstdint>

namespace roamtrace::gpsutils {

// The plane tangent to the Earth at a centre, north up, east right, one scale for both axes:
// the pixel space of a calibrated map and of the tiled map set. The centre lies at pixel
// (cx, cy); scale is in pixels per metre.
//
// Pixel to position goes back to the sphere along the Earth radius, position to pixel
// projects onto the plane, so the two are not exact inverses: a round trip moves a point d
// metres from the centre by about d^3 / (2 R^2), 0.1 m at 20 km.
class TangentPlane {
public:
    static GeoPoint& pixelToPosition(GeoPoint& centre, const GeoDirection& north, const GeoDirection& east,
        double scale, int cx, int cy, int x, int y, GeoPoint& dest);
    // Rounded to the nearest pixel by adding 0.5 and dropping the fraction toward zero
    // (-3.7 gives -3); saturates at the 32-bit range, NaN gives 0.
    static void positionToPixel(GeoPoint& centre, const GeoDirection& north, const GeoDirection& east, double scale,
        int cx, int cy, GeoPoint& position, GeoDirection& scratch, std::int32_t& x, std::int32_t& y);
    // Metres east and north of position in the plane; scratch receives the chord from the
    // centre.
    static PlaneTransform::Point planeOf(GeoPoint& centre, const GeoDirection& north, const GeoDirection& east,
        GeoPoint& position, GeoDirection& scratch);

    // The transform of a pair of reference points on an image whose centre pixel is (cx, cy):
    // the scale is the pair's distance in pixels over its straight-line distance in metres;
    // pt1 alone places the centre, north up (the direction from pt1 to pt2 plays no part).
    // centre, north and east receive the plane's centre and its unit vectors there. A pair
    // sharing a position or a pixel has no finite scale: false, nothing written.
    [[nodiscard]] static bool pairTransform(MapReferencePoint& pt1, MapReferencePoint& pt2, int cx, int cy,
        double& scale, GeoPoint& centre, GeoDirection& north, GeoDirection& east);
};

} // namespace roamtrace::gpsutils
