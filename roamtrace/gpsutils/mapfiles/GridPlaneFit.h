#pragma once

#include "roamtrace/gpsutils/mapfiles/PlaneTransform.h"

#include <cstddef>
#include <span>

namespace roamtrace::gpsutils {

// The least-squares affine fit of image pixels to the easting and northing of one projected
// grid (a UTM zone, a national grid): how a scan whose reference points all lie in the grid
// printed on it is calibrated in that grid's own plane, so that a sheet aligned with its grid
// needs no bending of a tangent plane. The same first-order polynomial as GDAL's GCP
// transform (gdal_translate -gcp, gdalwarp -order 1), and residuals in pixels and in the
// grid's metres.
class GridPlaneFit {
public:
    struct Sample {
        double x = 0.0; // image pixels
        double y = 0.0;
        double easting = 0.0; // grid metres
        double northing = 0.0;
    };

    // False, the fit unchanged, with fewer than three samples, samples (nearly) in a line, or
    // a mirrored or non-finite result.
    [[nodiscard]] bool fit(std::span<const Sample> samples);

    const PlaneTransform& gridToPixel() const { return myGridToPixel; }
    const PlaneTransform& pixelToGrid() const { return myPixelToGrid; }
    // How far the fit puts a sample from where it was placed: in pixels, and in grid metres.
    double residualPixels(const Sample& s) const;
    double residualMetres(const Sample& s) const;

private:
    PlaneTransform myGridToPixel;
    PlaneTransform myPixelToGrid;
};

} // namespace roamtrace::gpsutils
