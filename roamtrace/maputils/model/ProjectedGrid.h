#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <memory>
#include <string>

namespace roamtrace::maputils {

// A projected grid known by its EPSG code (27700, 2056, any other), and the transformation
// between it and WGS 84 latitude and longitude that PROJ chooses for it (the most accurate one
// available here, without network grids). Axes are normalised to easting first, longitude
// first, whatever the code's own axis order. Each grid has its own PROJ context, so that grids
// used on different threads share nothing; one grid is not to be used from two threads at once.
class ProjectedGrid {
public:
    ~ProjectedGrid();
    ProjectedGrid(const ProjectedGrid&) = delete;
    ProjectedGrid& operator=(const ProjectedGrid&) = delete;

    // The grid of an EPSG code; the problem ("EPSG:4326 is not a projected grid", "EPSG:99999
    // is unknown: ...") when PROJ has no projected grid of that code.
    [[nodiscard]] static gpsutils::Result<std::unique_ptr<ProjectedGrid>> open(int epsg);

    int code() const { return myCode; }
    // PROJ's name of the grid: "OSGB36 / British National Grid".
    const std::string& name() const { return myName; }

    // Degrees to the grid's metres; false when PROJ cannot (far outside the grid, say).
    [[nodiscard]] bool fromLatLon(double lat, double lon, double& easting, double& northing) const;
    // The grid's metres to degrees; false when PROJ cannot.
    [[nodiscard]] bool toLatLon(double easting, double northing, double& lat, double& lon) const;
    // Whether a position lies within the grid's area of use, widened by margin degrees (true
    // when PROJ gives no area).
    bool covers(double lat, double lon, double marginDegrees) const;
    // The area of use in words, for a refusal: "UK - Britain and UKCS 49°45'N to 61°N, 9°W to 2°E".
    const std::string& areaName() const { return myAreaName; }

private:
    struct Handles;
    explicit ProjectedGrid(std::unique_ptr<Handles> handles);

    std::unique_ptr<Handles> myHandles;
    int myCode = 0;
    std::string myName;
    std::string myAreaName;
    double myWest = -180, mySouth = -90, myEast = 180, myNorth = 90;
};

} // namespace roamtrace::maputils
