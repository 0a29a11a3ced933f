#pragma once

#include "roamtrace/gpsutils/mapfiles/GridPlaneFit.h"

#include <vector>

namespace roamtrace::gpsutils {

// The grid values of the line crossings a user picks on a scan with a printed grid: the first
// one's easting and northing are typed once, each further crossing's are counted from those
// known by the grid's spacing, for the user to confirm (or type over). Rows grow southward.
class GridCrossings {
public:
    explicit GridCrossings(double spacingMetres) : mySpacing(spacingMetres) { }

    double spacing() const { return mySpacing; }
    // Takes a crossing with its values (the first one typed, later ones as counted or typed).
    void add(double x, double y, double easting, double northing);
    // The values of a crossing picked at pixel (x, y), rounded to the spacing: from the fit of
    // the crossings known (three or more, not in a line), else from the pixels per metre
    // between the two known, else one spacing from the first along the direction the pixel
    // mostly lies in. False before any crossing is known.
    [[nodiscard]] bool countUp(double x, double y, double& easting, double& northing) const;

    const std::vector<GridPlaneFit::Sample>& crossings() const { return myCrossings; }

private:
    double mySpacing;
    std::vector<GridPlaneFit::Sample> myCrossings;
};

} // namespace roamtrace::gpsutils
