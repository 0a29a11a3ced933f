#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roamtrace::gpsutils {

class GeoPoint;

// Altitude and speed of a track against distance or time, kept as four numbers per point, and
// decimated to the columns of a drawing: each column keeps the least and the greatest value of
// the points that fall in it, so that no peak is lost however many points share a pixel.
//
// Distance runs on across tracks; time is the time since the first timed point, so a pause
// between two recordings shows as a gap. Distances are those of TrackStatistics' steps (from
// one point to the next at 1 Hz; a tenth of a second is too short for positions to tell the
// motion). The speed of a point is the receiver's when it has one, else that of the step the
// point ends (within a track).
class TrackProfile {
public:
    enum class Axis { Distance, Time };
    enum class Quantity { Altitude, Speed };

    struct Column {
        float min = 0.0F;
        float max = 0.0F;
        bool has = false; // some point fell in this column
    };

    void clear();
    void reserve(std::size_t points);
    void add(const GeoPoint& p, bool startsTrack);

    std::size_t size() const { return myDistance.size(); }
    bool empty() const { return myDistance.empty(); }
    bool hasTime() const { return myHasTime; }
    // The axis' extent: metres, or seconds (0 without time).
    double axisLength(Axis axis) const { return axis == Axis::Distance ? myTotalDistance : myLastTime; }
    // The range of the quantity over the points that have it; false when none has it.
    bool range(Quantity q, double& min, double& max) const;

    // The values of a quantity decimated into width columns over [0, axisLength]. A point
    // without the quantity (or, on the time axis, without a time) falls in no column.
    void columns(Axis axis, Quantity q, int width, std::vector<Column>& out) const;

private:
    std::vector<float> myDistance; // m from the start
    std::vector<float> myTime; // s from the first timed point; NaN without time
    std::vector<float> myAltitude; // m; NaN when not known
    std::vector<float> mySpeed; // km/h; NaN when not known
    double myTotalDistance = 0.0; // m
    double myLastTime = 0.0; // s
    bool myHasTime = false;
    std::int64_t myStartMs = 0;
    // The start of the step in progress, for distances and step speeds.
    bool hasPrevious = false;
    double myPrevX = 0.0, myPrevY = 0.0, myPrevZ = 0.0; // m, Cartesian
    bool anchorHasTime = false;
    std::int64_t myAnchorMs = 0;
    double myAnchorDistance = 0.0; // m from the start
};

} // namespace roamtrace::gpsutils
