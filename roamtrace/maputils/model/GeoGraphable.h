#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <QPoint>

namespace roamtrace::maputils {

// Something drawn in pixels that knows where each pixel lies on the Earth: a calibrated map
// (image pixels) or the tiled map set (view pixels). Tracks and waypoints draw on either.
//
// The conversions write into caller-owned objects and return them, so that drawing many
// points allocates nothing; the overloads without them make their own.
class GeoGraphable {
public:
    virtual ~GeoGraphable() = default;

    // The pixel at which position lies; scratch receives the chord from the map's centre.
    // Coordinates outside the 32-bit range saturate.
    virtual QPoint& getMapPointFromPosition(
        gpsutils::GeoPoint& position, gpsutils::GeoDirection& scratch, QPoint& dest) = 0;
    // The position of pixel (x, y), altitude 0, written into dest's GeoPoint fields (a
    // MapReferencePoint keeps its own pixel).
    virtual gpsutils::GeoPoint& getPointFromMap(int x, int y, gpsutils::GeoPoint& dest) = 0;

    QPoint getMapPointFromPosition(gpsutils::GeoPoint& position)
    {
        gpsutils::GeoDirection scratch;
        QPoint dest;
        return getMapPointFromPosition(position, scratch, dest);
    }
    gpsutils::GeoPoint getPointFromMap(int x, int y)
    {
        gpsutils::GeoPoint dest;
        getPointFromMap(x, y, dest);
        return dest;
    }
};

} // namespace roamtrace::maputils
