#include "roamtrace/maputils/model/GridCrossingOffer.h"
#include "roamtrace/maputils/model/GridCalibration.h"

#include "roamtrace/gpsutils/mapfiles/GridCrossings.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <cmath>
#include <memory>

namespace roamtrace::maputils {

std::string GridCrossingOffer::at(std::span<const gpsutils::MapReferencePoint> points, double x, double y)
{
    const int code = gpsutils::MapReferenceFile::commonGridCode(points);
    if (code == 0)
        return {};
    std::string error;
    const std::unique_ptr<GridCalibration> grid = GridCalibration::open(code, error);
    if (!grid)
        return {};
    gpsutils::GridCrossings crossings(SPACING);
    for (const gpsutils::MapReferencePoint& p : points) {
        double e = 0, n = 0;
        if (!grid->toGrid(p.lat, p.lon, e, n))
            return {};
        const double ce = std::round(e / SPACING) * SPACING;
        const double cn = std::round(n / SPACING) * SPACING;
        if (std::fabs(e - ce) > TOLERANCE || std::fabs(n - cn) > TOLERANCE)
            return {}; // a point that is no crossing: the map is not calibrated by its grid
        crossings.add(p.iX, p.iY, ce, cn);
    }
    double e = 0, n = 0;
    if (!crossings.countUp(x, y, e, n))
        return {};
    return referenceText(code, e, n);
}

std::string GridCrossingOffer::referenceText(int epsg, double easting, double northing)
{
    // Appended, not " " + ...: g++ 12 at -O3 takes the prepend for an overflow (-Wstringop-overflow).
    std::string values = " ";
    values += std::to_string(std::llround(easting));
    values += ' ';
    values += std::to_string(std::llround(northing));
    const int hundreds = epsg / 100;
    const int zone = epsg % 100;
    if ((hundreds == 326 || hundreds == 327) && zone >= 1 && zone <= 61) {
        const bool north = hundreds == 326;
        if (zone == 61)
            return std::string(north ? "UPS N" : "UPS S") + values;
        return std::to_string(zone) + (north ? " north" : " south") + values;
    }
    return "EPSG:" + std::to_string(epsg) + values;
}

std::string GridCrossingOffer::referenceOf(const gpsutils::MapReferencePoint& point)
{
    if (point.gridCode == 0)
        return {};
    std::string error;
    const std::unique_ptr<GridCalibration> grid = GridCalibration::open(point.gridCode, error);
    double e = 0, n = 0;
    if (!grid || !grid->toGrid(point.lat, point.lon, e, n))
        return {};
    return referenceText(point.gridCode, e, n);
}

} // namespace roamtrace::maputils
