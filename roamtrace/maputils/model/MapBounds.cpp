#include "roamtrace/maputils/model/MapBounds.h"

#include "roamtrace/maputils/model/CalibratedMap.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;

MapBounds MapBounds::of(CalibratedMap& map)
{
    MapBounds b{ 1e10, -1e10, 1e10, -1e10 };
    const double w = map.imgW;
    const double h = map.imgH;
    GeoPoint p;
    // Points along the four sides of the image's outline (pixel i spans i - 0.5 to i + 0.5).
    constexpr int STEPS = 32;
    for (int k = 0; k < 4 * STEPS; ++k) {
        const double t = static_cast<double>(k % STEPS) / STEPS;
        const int side = k / STEPS;
        const double x = side == 0 ? t * w : side == 1 ? w : side == 2 ? (1.0 - t) * w : 0.0;
        const double y = side == 0 ? 0.0 : side == 1 ? t * h : side == 2 ? h : (1.0 - t) * h;
        map.positionOf(x - 0.5, y - 0.5, p);
        const double lon = map.gpCenter.lon + std::remainder(p.lon - map.gpCenter.lon, 360.0);
        b.minLat = std::min(b.minLat, p.lat);
        b.maxLat = std::max(b.maxLat, p.lat);
        b.minLon = std::min(b.minLon, lon);
        b.maxLon = std::max(b.maxLon, lon);
    }
    GeoDirection scratch;
    for (const double pole : { 90.0, -90.0 }) {
        if (pole * map.gpCenter.lat <= 0.0) {
            continue; // the plane's other hemisphere
        }
        GeoPoint at(pole, 0.0, 0.0);
        at.computeCartesian();
        const QPointF px = map.pixelOf(at, scratch);
        if (px.x() >= -0.5 && px.y() >= -0.5 && px.x() <= w - 0.5 && px.y() <= h - 0.5) {
            (pole > 0.0 ? b.maxLat : b.minLat) = pole;
            b.minLon = -180.0;
            b.maxLon = 180.0;
        }
    }
    return b;
}

} // namespace roamtrace::maputils
