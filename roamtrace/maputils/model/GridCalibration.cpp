#include "roamtrace/maputils/model/GridCalibration.h"
#include "roamtrace/maputils/model/ProjectedGrid.h"

#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <vector>

namespace roamtrace::maputils {

GridCalibration::~GridCalibration() = default;

int GridCalibration::utmCode(int zone, bool northp)
{
    if (zone == 0)
        return northp ? 32661 : 32761;
    return (northp ? 32600 : 32700) + zone;
}

std::unique_ptr<GridCalibration> GridCalibration::open(int epsg, std::string& error)
{
    std::unique_ptr<GridCalibration> g(new GridCalibration());
    g->myCode = epsg;
    const int hundreds = epsg / 100;
    const int zone = epsg % 100;
    if ((hundreds == 326 || hundreds == 327) && zone >= 1 && zone <= 61) {
        g->myNorthp = hundreds == 326;
        g->myZone = zone == 61 ? 0 : zone;
        g->myName = g->myZone == 0 ? std::string(g->myNorthp ? "UPS north" : "UPS south")
                                   : "UTM zone " + std::to_string(zone) + (g->myNorthp ? "N" : "S");
        return g;
    }
    gpsutils::Result<std::unique_ptr<ProjectedGrid>> grid = ProjectedGrid::open(epsg);
    if (!grid) {
        error = grid.problem().reason();
        return nullptr;
    }
    g->myGrid = std::move(*grid);
    g->myName = g->myGrid->name();
    return g;
}

std::unique_ptr<GridCalibration> GridCalibration::copy() const
{
    std::string error;
    std::unique_ptr<GridCalibration> g = open(myCode, error);
    if (g)
        g->myFit = myFit;
    return g;
}

bool GridCalibration::toGrid(double lat, double lon, double& easting, double& northing) const
{
    if (myGrid)
        return myGrid->fromLatLon(lat, lon, easting, northing);
    try {
        int zone = 0;
        bool northp = true;
        double gamma = 0, k = 0;
        GeographicLib::UTMUPS::Forward(lat, lon, zone, northp, easting, northing, gamma, k, myZone);
        if (northp != myNorthp) {
            // The other hemisphere's false northing, as a sheet across the equator is drawn.
            northing += northp ? -10000000.0 : 10000000.0;
        }
        return std::isfinite(easting) && std::isfinite(northing);
    } catch (const std::exception&) {
        return false; // outside what the zone can express
    }
}

bool GridCalibration::toLatLon(double easting, double northing, double& lat, double& lon) const
{
    if (myGrid)
        return myGrid->toLatLon(easting, northing, lat, lon);
    try {
        GeographicLib::UTMUPS::Reverse(myZone, myNorthp, easting, northing, lat, lon);
        return std::isfinite(lat) && std::isfinite(lon);
    } catch (const std::exception&) {
        return false;
    }
}

bool GridCalibration::fit(std::span<const gpsutils::MapReferencePoint> points)
{
    std::vector<gpsutils::GridPlaneFit::Sample> samples;
    samples.reserve(points.size());
    for (const gpsutils::MapReferencePoint& p : points) {
        gpsutils::GridPlaneFit::Sample s{ static_cast<double>(p.iX), static_cast<double>(p.iY), 0.0, 0.0 };
        if (!toGrid(p.lat, p.lon, s.easting, s.northing))
            return false;
        samples.push_back(s);
    }
    return myFit.fit(samples);
}

bool GridCalibration::pixelOf(double lat, double lon, double& x, double& y) const
{
    double e = 0, n = 0;
    if (!toGrid(lat, lon, e, n))
        return false;
    const gpsutils::PlaneTransform::Point p = myFit.gridToPixel().apply(e, n);
    x = p.x;
    y = p.y;
    return true;
}

bool GridCalibration::positionOf(double x, double y, double& lat, double& lon) const
{
    const gpsutils::PlaneTransform::Point g = myFit.pixelToGrid().apply(x, y);
    return toLatLon(g.x, g.y, lat, lon);
}

double GridCalibration::residualMetres(const gpsutils::MapReferencePoint& point) const
{
    gpsutils::GridPlaneFit::Sample s{ static_cast<double>(point.iX), static_cast<double>(point.iY), 0.0, 0.0 };
    if (!toGrid(point.lat, point.lon, s.easting, s.northing))
        return -1.0;
    return myFit.residualMetres(s);
}

bool GridCalibration::tangentFit(int width, int height, gpsutils::TangentPlaneFit& plane) const
{
    std::vector<gpsutils::TangentPlaneFit::Sample> lattice;
    for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j) {
            gpsutils::TangentPlaneFit::Sample s{ (width - 1) * i / 4.0, (height - 1) * j / 4.0, {} };
            double lat = 0, lon = 0;
            if (positionOf(s.x, s.y, lat, lon)) {
                s.position = gpsutils::GeoPoint(lat, lon, 0.0);
                lattice.push_back(s);
            }
        }
    }
    return lattice.size() >= 3 && plane.fit(lattice.front().position, width / 2, height / 2, lattice);
}

} // namespace roamtrace::maputils
