#include "roamtrace/gpsutils/mapfiles/GridCrossings.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

void GridCrossings::add(double x, double y, double easting, double northing)
{
    myCrossings.push_back({ x, y, easting, northing });
}

bool GridCrossings::countUp(double x, double y, double& easting, double& northing) const
{
    if (myCrossings.empty() || !(mySpacing > 0))
        return false;
    const auto round = [this](double v) { return std::round(v / mySpacing) * mySpacing; };
    GridPlaneFit fit;
    if (myCrossings.size() >= 3 && fit.fit(myCrossings)) {
        const PlaneTransform::Point g = fit.pixelToGrid().apply(x, y);
        easting = round(g.x);
        northing = round(g.y);
        return true;
    }
    // The known crossing nearest to the pixel, and the pixels per metre if two are known.
    const auto nearest = std::min_element(myCrossings.begin(), myCrossings.end(),
        [&](const auto& a, const auto& b) { return std::hypot(a.x - x, a.y - y) < std::hypot(b.x - x, b.y - y); });
    const double dx = x - nearest->x, dy = y - nearest->y;
    double perMetre = 0;
    if (myCrossings.size() >= 2) {
        const auto& a = myCrossings[0];
        const auto& b = myCrossings[1];
        const double metres = std::hypot(b.easting - a.easting, b.northing - a.northing);
        if (metres > 0)
            perMetre = std::hypot(b.x - a.x, b.y - a.y) / metres;
    }
    easting = nearest->easting;
    northing = nearest->northing;
    if (perMetre > 0) {
        easting += round(dx / perMetre);
        northing -= round(dy / perMetre);
    } else if (std::fabs(dx) >= std::fabs(dy)) {
        easting += dx >= 0 ? mySpacing : -mySpacing;
    } else {
        northing += dy >= 0 ? -mySpacing : mySpacing;
    }
    return true;
}

} // namespace roamtrace::gpsutils
