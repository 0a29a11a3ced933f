#pragma once

#include "roamtrace/gpsutils/mapfiles/GridPlaneFit.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"

#include <memory>
#include <span>
#include <string>

namespace roamtrace::maputils {

class ProjectedGrid;

// A map's calibration in the plane of the projected grid its reference points were given in:
// each point's easting and northing derived from its position, fitted to its pixel
// (GridPlaneFit), and the pixels converted through that fit and the grid. UTM and UPS codes
// (EPSG 32601..32660, 32701..32760, 32661, 32761) go through GeographicLib with the zone
// held, as they are typed; any other grid through PROJ. Derived from the positions as the
// reference file keeps them (6 decimals), the grid values lie within 6 cm of those typed.
// Not to be used from two threads at once (its PROJ grid); copy() makes one for another.
class GridCalibration {
public:
    ~GridCalibration();
    GridCalibration(const GridCalibration&) = delete;
    GridCalibration& operator=(const GridCalibration&) = delete;

    // The EPSG code of UTM zone 1..60 (0: UPS) in a hemisphere.
    static int utmCode(int zone, bool northp);
    // The grid of an EPSG code; none, with error set, when it is no projected grid.
    [[nodiscard]] static std::unique_ptr<GridCalibration> open(int epsg, std::string& error);
    // The same grid and fit with a grid of its own.
    std::unique_ptr<GridCalibration> copy() const;

    int code() const { return myCode; }
    // "UTM zone 32N", "UPS south", "OSGB36 / British National Grid".
    const std::string& name() const { return myName; }

    // Degrees to the grid's metres and back; false where the grid has none.
    [[nodiscard]] bool toGrid(double lat, double lon, double& easting, double& northing) const;
    [[nodiscard]] bool toLatLon(double easting, double northing, double& lat, double& lon) const;

    // Fits the points' pixels to their grid values. False, the fit unchanged, with fewer than
    // three points, a point the grid cannot convert, or what GridPlaneFit refuses.
    [[nodiscard]] bool fit(std::span<const gpsutils::MapReferencePoint> points);
    const gpsutils::GridPlaneFit& planeFit() const { return myFit; }
    // Image pixels of a position under the fit, and the position of a pixel (degrees).
    [[nodiscard]] bool pixelOf(double lat, double lon, double& x, double& y) const;
    [[nodiscard]] bool positionOf(double x, double y, double& lat, double& lon) const;
    // How far the fit puts a point from where it was placed, in the grid's metres; -1 when
    // the grid cannot convert its position.
    double residualMetres(const gpsutils::MapReferencePoint& point) const;
    // The tangent-plane fit closest to this one over a width x height image (a 5 x 5
    // lattice of its pixels), for what needs a centre, a scale and a rotation.
    [[nodiscard]] bool tangentFit(int width, int height, gpsutils::TangentPlaneFit& plane) const;

private:
    GridCalibration() = default;

    int myCode = 0;
    int myZone = -1; // GeographicLib's UTM zone (0 UPS); -1 for a PROJ grid
    bool myNorthp = true;
    std::unique_ptr<ProjectedGrid> myGrid;
    std::string myName;
    gpsutils::GridPlaneFit myFit;
};

} // namespace roamtrace::maputils
