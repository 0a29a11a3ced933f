#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace roamtrace::gpsutils {

// A line to follow: its vertices in order, with the length along it (geodesic, WGS84, by
// GeographicLib: exact to well under a millimetre per segment), the climb and descent along
// it where the vertices have altitudes, and a grid of cells of about CELL metres that finds
// the segments near a position without looking at the others.
//
// Near a position the line is measured in a plane tangent at that position (the ellipsoid's
// radii of curvature there): within 1 km of the position the distance to a segment agrees with
// the geodesic one within 0.1%.
class RouteLine {
public:
    static constexpr double CELL = 50.0; // m, the grid's least cell size
    static constexpr double NOALTITUDE = std::numeric_limits<double>::quiet_NaN();

    // A point of the line nearest to a position, on segment [segment, segment + 1].
    struct Match {
        std::size_t segment = 0;
        double fraction = 0.0; // 0 at the segment's start, 1 at its end
        double distance = std::numeric_limits<double>::infinity(); // m, from the position
        double along = 0.0; // m, from the line's start
        bool found() const { return distance != std::numeric_limits<double>::infinity(); }
    };

    // Building: clear, append each vertex (degrees; altitude in m or NOALTITUDE), then
    // finish, which measures the line and files its segments in the grid.
    void clear();
    // A position outside -90..90, -180..180 degrees (or not known) is left out.
    void append(double latDegrees, double lonDegrees, double altitude = NOALTITUDE);
    void finish();
    // The vertices in the opposite order, measured anew.
    void reverse();

    std::size_t size() const { return myLat.size(); }
    bool empty() const { return myLat.empty(); }
    double length() const { return myAlong.empty() ? 0.0 : myAlong.back(); } // m
    double latAt(std::size_t i) const; // degrees
    double lonAt(std::size_t i) const; // degrees
    double altitudeAt(std::size_t i) const { return myAlt[i]; } // m or NOALTITUDE
    double alongAt(std::size_t i) const { return myAlong[i]; } // m
    // Whether at least two vertices have an altitude, so that climb and descent mean something.
    bool hasAltitudes() const { return myHasAltitudes; }
    // Climb and descent from the start to a point of segment i at fraction f (m, ClimbRule
    // over the vertices' altitudes, between two vertices in proportion).
    double climbAt(std::size_t i, double f) const { return interpolate(myClimb, i, f); }
    double descentAt(std::size_t i, double f) const { return interpolate(myDescent, i, f); }
    double totalClimb() const { return myClimb.empty() ? 0.0 : myClimb.back(); }
    double totalDescent() const { return myDescent.empty() ? 0.0 : myDescent.back(); }
    // The position of a match, in degrees.
    void positionOf(const Match& m, double& latDegrees, double& lonDegrees) const;

    // Calls visit(match) for every segment filed in a cell within radius metres of the
    // position (degrees): some may be farther, some may come twice. No allocation.
    template <class Visit>
    void forSegmentsNear(double latDegrees, double lonDegrees, double radius, Visit&& visit) const;
    // The nearest point of the whole line to the position; not found when the line is empty.
    Match nearest(double latDegrees, double lonDegrees) const;

private:
    // The tangent plane at a position: metres per radian of latitude and of longitude.
    struct Plane {
        double lat = 0.0, lon = 0.0; // radians
        double perLat = 0.0, perLon = 0.0; // m per radian
    };
    static Plane planeAt(double latRadians, double lonRadians);
    Match measure(const Plane& p, std::size_t segment) const;
    static double interpolate(const std::vector<double>& v, std::size_t i, double f);
    std::int64_t row(double latRadians) const;
    std::int64_t column(double lonRadians) const;
    static std::int64_t key(std::int64_t row, std::int64_t column)
    {
        return row * (std::int64_t{ 1 } << 32) + column + (std::int64_t{ 1 } << 31);
    }

    std::vector<double> myLat, myLon; // radians
    std::vector<double> myAlt; // m or NOALTITUDE
    std::vector<double> myAlong, myClimb, myDescent; // m from the start, per vertex
    bool myHasAltitudes = false;

    // The grid: cells of myCellLat by myCellLon radians, filed as (cell key, segment) sorted.
    struct Entry {
        std::int64_t key;
        std::uint32_t segment;
    };
    std::vector<Entry> myCells;
    double myCellLat = 1.0, myCellLon = 1.0; // radians
    double myCellHeight = CELL; // m, the least height of a cell
};

template <class Visit>
void RouteLine::forSegmentsNear(double latDegrees, double lonDegrees, double radius, Visit&& visit) const
{
    if (myLat.size() < 2)
        return;
    constexpr double RAD = 3.14159265358979323846 / 180.0;
    const Plane p = planeAt(latDegrees * RAD, lonDegrees * RAD);
    // One cell more each way: a segment is filed in the cells of points at most CELL/4 apart.
    const double widthHere = myCellLon * p.perLon;
    const std::int64_t rows = static_cast<std::int64_t>(radius / myCellHeight) + 1;
    const std::int64_t cols = widthHere > 0 ? static_cast<std::int64_t>(radius / widthHere) + 1 : 1;
    const std::int64_t r0 = row(p.lat), c0 = column(p.lon);
    for (std::int64_t r = r0 - rows; r <= r0 + rows; ++r) {
        const std::int64_t first = key(r, c0 - cols), last = key(r, c0 + cols);
        std::size_t lo = 0, hi = myCells.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (myCells[mid].key < first)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (std::size_t k = lo; k < myCells.size() && myCells[k].key <= last; ++k)
            visit(measure(p, myCells[k].segment));
    }
}

} // namespace roamtrace::gpsutils
