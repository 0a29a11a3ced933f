#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"
#include "roamtrace/gpsutils/mapfiles/PlaneTransform.h"

#include <cstddef>
#include <span>

namespace roamtrace::gpsutils {

// The least-squares affine fit of image pixels to east/north metres in the plane tangent to
// the Earth where the fit puts a centre pixel (rotation, skew and a scale per axis): how a map
// calibrated by three or more reference points is drawn (CalibratedMap::fitAffine), and how
// an importer decides whether a raster can be calibrated as it stands (every pixel within a
// tolerance) or must be warped north up.
class TangentPlaneFit {
public:
    struct Sample {
        double x = 0.0; // image pixels (0 = centre of the left column / top row)
        double y = 0.0;
        GeoPoint position;
    };

    // Fits pixels as a function of plane metres (least sum of squared pixel errors) in the
    // plane tangent at firstGuess, then twice more in the plane tangent where the last fit
    // puts the centre pixel (cx, cy) (the second pass moves it by far less than a millimetre
    // on a map of some kilometres). False, the fit unchanged, with fewer than three samples,
    // samples (nearly) in a line, or a mirrored or non-finite result. "Nearly" is relative to
    // the image's shape, whose centre (cx, cy) is: across a strip 40 times longer than wide the
    // points may lie 40 times closer to a line than on a square map.
    [[nodiscard]] bool fit(const GeoPoint& firstGuess, double cx, double cy, std::span<Sample> samples);
    // The same of a map's reference points (their pixels and positions), as they stand.
    [[nodiscard]] bool fit(const GeoPoint& firstGuess, double cx, double cy, std::span<MapReferencePoint> points);
    // Where the plane touches the Earth, and metres east, north in it to image pixels.
    const GeoPoint& centre() const { return myCentre; }
    const PlaneTransform& planeToPixel() const { return myPlaneToPixel; }
    // The pixel at which position lies under the fit.
    void pixelOf(GeoPoint& position, double& x, double& y);
    // The distance in pixels between pixel (x, y) and the fit's pixel of position.
    double residual(GeoPoint& position, double x, double y);
    // The largest residual of the samples.
    double maxResidual(std::span<Sample> samples);

private:
    // pixelOf(k) is the k-th point's pixel, positionOf(k) its position.
    template <class PixelOf, class PositionOf>
    [[nodiscard]] bool fitPoints(const GeoPoint& firstGuess, double cx, double cy, std::size_t n,
        const PixelOf& pixelOf, const PositionOf& positionOf);

    GeoPoint myCentre;
    GeoDirection myNorth;
    GeoDirection myEast;
    GeoDirection myScratch;
    PlaneTransform myPlaneToPixel;
};

} // namespace roamtrace::gpsutils
