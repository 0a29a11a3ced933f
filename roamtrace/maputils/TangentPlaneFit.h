#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <QPointF>
#include <QTransform>

#include <span>

namespace roamtrace::maputils {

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
        gpsutils::GeoPoint position;
    };

    // Fits pixels as a function of plane metres (least sum of squared pixel errors) in the
    // plane tangent at firstGuess, then twice more in the plane tangent where the last fit
    // puts centrePixel (the second pass moves it by far less than a millimetre on a map of
    // some kilometres). False, the fit unchanged, with fewer than three samples, samples
    // (nearly) in a line, or a mirrored or non-finite result.
    [[nodiscard]] bool fit(const gpsutils::GeoPoint& firstGuess, QPointF centrePixel, std::span<Sample> samples);
    // The same of a map's reference points (their pixels and positions), as they stand.
    [[nodiscard]] bool fit(const gpsutils::GeoPoint& firstGuess, QPointF centrePixel, std::span<gpsutils::MapReferencePoint> points);
    // Where the plane touches the Earth, and metres east, north in it to image pixels.
    const gpsutils::GeoPoint& centre() const { return myCentre; }
    const QTransform& planeToPixel() const { return myPlaneToPixel; }
    // The pixel at which position lies under the fit.
    void pixelOf(gpsutils::GeoPoint& position, double& x, double& y);
    // The largest distance in pixels between a sample's pixel and the fit's pixel of its
    // position.
    double maxResidual(std::span<Sample> samples);

private:
    // pixelOf(k) is the k-th point's pixel, positionOf(k) its position.
    template <class PixelOf, class PositionOf>
    [[nodiscard]] bool fitPoints(const gpsutils::GeoPoint& firstGuess, QPointF centrePixel, std::size_t n,
                   const PixelOf& pixelOf, const PositionOf& positionOf);

    gpsutils::GeoPoint myCentre;
    gpsutils::GeoDirection myNorth;
    gpsutils::GeoDirection myEast;
    gpsutils::GeoDirection myScratch;
    QTransform myPlaneToPixel;
};

} // namespace roamtrace::maputils
