#pragma once

#include "roamtrace/gpsutils/geo/CoordinateFormat.h"
#include "roamtrace/gpsutils/io/Result.h"

#include <memory>
#include <string>

namespace roamtrace::maputils {

using gpsutils::CoordinateFormat;

class ProjectedGrid;

// Writes a WGS 84 position in a coordinate format. UTM, UPS and MGRS come from GeographicLib
// (UTMUPS, MGRS: its zone rules, Norway and Svalbard included), the British letters from
// GeographicLib's OSGB over PROJ's EPSG:27700 (whose datum shift GeographicLib lacks), the
// other grids from PROJ (ProjectedGrid). Grid references are truncated to their square, as
// a map is read: a position 0.9 m east of a 1 m line is written on that line. Not to be used
// from two threads at once (its PROJ grid); a copy shares the grid.
class PositionFormatter {
public:
    // Two lines, for panels too narrow for one: latitude and longitude; zone and easting,
    // northing; square and digits.
    struct Lines {
        std::string first;
        std::string second;
    };

    explicit PositionFormatter(CoordinateFormat format);

    const CoordinateFormat& format() const { return myFormat; }
    // Why the format cannot write anything (its EPSG code names no projected grid); empty
    // when it can.
    const std::string& problem() const { return myProblem; }
    // The grid of a grid format, null for degrees and GeographicLib's grids.
    const ProjectedGrid* grid() const { return myGrid.get(); }

    // The problem ("outside the British National Grid") when the position has no reference in
    // the format.
    [[nodiscard]] gpsutils::Result<Lines> write(double lat, double lon) const;
    // The two lines on one, separated by a blank; the reason in words when there is none.
    std::string oneLine(double lat, double lon) const;

private:
    CoordinateFormat myFormat;
    std::shared_ptr<const ProjectedGrid> myGrid;
    std::string myProblem;
};

} // namespace roamtrace::maputils
