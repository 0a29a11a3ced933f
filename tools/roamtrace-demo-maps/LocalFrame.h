#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <QPointF>

#include <array>

// The plane tangent to the Earth at one centre, north up, in metres east and north of it: the
// same model a calibrated map uses (a few kilometres from the centre it agrees with the map's
// own transform far below a pixel), so the drawing and the reference files fit each other.
class LocalFrame {
public:
    LocalFrame() = default;
    LocalFrame(double latDeg, double lonDeg) : myCentre(latDeg, lonDeg, 0.0)
    {
        myCentre.computeCartesian();
        roamtrace::gpsutils::GeoDirection::vectorsNorthEast(myCentre, myNorth, myEast);
    }

    // Metres east (x) and north (y) of the centre.
    QPointF toLocal(roamtrace::gpsutils::GeoPoint& p) const
    {
        if (!p.hasCartesian())
            p.computeCartesian();
        std::array<double, 2> en{};
        p.coordinatesIn(myCentre, myNorth, myEast, en);
        return { en[0], en[1] };
    }

    // The position (altitude 0) of a point east and north of the centre.
    roamtrace::gpsutils::GeoPoint toGeo(double east, double north) const
    {
        roamtrace::gpsutils::GeoPoint dest;
        auto centre = myCentre;
        centre.moveBy(true, myEast, east, myNorth, north, dest);
        return dest;
    }

private:
    roamtrace::gpsutils::GeoPoint myCentre;
    roamtrace::gpsutils::GeoDirection myNorth;
    roamtrace::gpsutils::GeoDirection myEast;
};
