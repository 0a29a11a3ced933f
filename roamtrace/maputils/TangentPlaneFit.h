#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <array>
#include <span>

namespace roamtrace::maputils {

// A least-squares affine fit of image pixels to east/north metres in the plane tangent to the
// Earth at a centre (rotation, skew and a scale per axis), as a map calibrated by three or
// more reference points is drawn. The importer uses it to decide whether a raster can be
// calibrated as it stands (every pixel within a tolerance) or must be warped north up.
class TangentPlaneFit {
public:
    struct Sample {
        double x = 0.0; // image pixels (0 = centre of the left column / top row)
        double y = 0.0;
        gpsutils::GeoPoint position;
    };

    // Fits samples in the plane tangent at centre. False when they span no area (fewer than
    // three, or all on one line).
    [[nodiscard]] bool fit(const gpsutils::GeoPoint& centre, std::span<Sample> samples);
    // The pixel at which position lies under the fit.
    void pixelOf(gpsutils::GeoPoint& position, double& x, double& y);
    // The largest distance in pixels between a sample's pixel and the fit's pixel of its
    // position.
    double maxResidual(std::span<Sample> samples);

private:
    void plane(gpsutils::GeoPoint& position, double& e, double& n);

    gpsutils::GeoPoint myCentre;
    gpsutils::GeoDirection myNorth;
    gpsutils::GeoDirection myEast;
    gpsutils::GeoDirection myScratch;
    // Metres from pixels: e = a0 + a1 x + a2 y, n = b0 + b1 x + b2 y; and its inverse.
    std::array<double, 3> myA{};
    std::array<double, 3> myB{};
    std::array<double, 4> myInverse{}; // 2x2 inverse of [a1 a2; b1 b2], row major
};

} // namespace roamtrace::maputils
