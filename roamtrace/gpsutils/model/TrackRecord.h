#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/model/ClimbRule.h"
#include "roamtrace/gpsutils/model/PointStore.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

// An ordered list of points (a track, or a list of waypoints). Its track log file is read and
// written by the file formats (formats/TrackLogFile.h).
//
// Points are plain GeoPoints (point lines) or TrackPoints (track lines). They live in a
// PointStore held by shared_ptr; vPoints holds pointers into it in order. Records made by
// makeSplitTracks, and copies of a record, share the store and hence the point objects:
// changing a point through one record shows in the others. Adding points to one record never
// moves the points of another. Pointers and references to points stay valid while any record
// sharing the store lives and until the point is removed from every record holding it.
//
// Not thread-safe: the record and the records sharing its store are used from one thread.
class TrackRecord {
public:
    static constexpr int OPTION_SINGLETRACK = 0; // one track; statistics recomputed
    static constexpr int OPTION_SEPARATETRACK = 1; // points as read; split with makeSplitTracks
    static constexpr int OPTION_ENDTRACK = 2; // only the last track of the file

    TrackRecord();
    // Copies share the point objects (see above).
    TrackRecord(const TrackRecord&) = default;
    TrackRecord& operator=(const TrackRecord&) = default;
    TrackRecord(TrackRecord&&) noexcept = default;
    TrackRecord& operator=(TrackRecord&&) noexcept = default;

    // True when line holds at least 15 commas: a track line.
    static bool isValidTrackLog(std::string_view line);

    void makeOneTrack();
    // makeOneTrack's steps, for points that pass one at a time: the first point, then each
    // next one after prev. climb carries the count of climb and descent from point to point
    // (a record counts with ClimbRule::Comparison::MoreThan).
    static void startOneTrack(TrackPoint& first, ClimbRule& climb);
    static void continueOneTrack(TrackPoint& prev, TrackPoint& c, ClimbRule& climb);
    // A duration (s) grown by a step between two fixes (s), kept to whole milliseconds as the
    // fixes' times are: summed tenths would otherwise give 0.9999999 s for a second, which
    // the log's whole seconds write as 0, the mark of a track's start.
    static double durationAfter(double duration, double step);
    // The record split at each TrackPoint after the first whose durationHere is exactly 0;
    // the records share this record's points. Empty for "absent" (fewer than two tracks).
    std::vector<TrackRecord> makeSplitTracks() const;
    void reverse();
    void reCompute(); // UTM fields of every point

    // The points.
    std::size_t size() const { return vPoints.size(); }
    bool empty() const { return vPoints.empty(); }
    GeoPoint& pointAt(std::size_t index) { return *vPoints[index]; }
    const GeoPoint& pointAt(std::size_t index) const { return *vPoints[index]; }
    // The point at index when it is a TrackPoint, else nullptr.
    TrackPoint* trackPointAt(std::size_t index) { return vPoints[index]->asTrackPoint(); }
    const TrackPoint* trackPointAt(std::size_t index) const { return vPoints[index]->asTrackPoint(); }
    GeoPoint& lastPoint() { return *vPoints.back(); }
    std::span<GeoPoint* const> points() const { return vPoints; }

    // Appends a copy of p: a TrackPoint when p is a MeasuredPoint or TrackPoint (statistics 0
    // for a plain MeasuredPoint), a plain GeoPoint otherwise. Returns the stored point.
    GeoPoint& addPoint(const GeoPoint& p);
    // Appends a new point as its constructor leaves it, for the caller to fill in place.
    TrackPoint& addTrackPoint();
    GeoPoint& addGeoPoint();
    // Appends a copy of p as a TrackPoint, or of p's GeoPoint fields as a plain GeoPoint.
    TrackPoint& addTrackPoint(const TrackPoint& p);
    GeoPoint& addGeoPoint(const GeoPoint& p);
    // Removes the point at index (no effect for an invalid index).
    void removeAt(std::size_t index);
    // Empties the record. Point storage is reused when no other record shares it.
    void removeAll();

private:
    PointStore& store();

    std::shared_ptr<PointStore> myStore;
    std::vector<GeoPoint*> vPoints; // in order; point into myStore
};

} // namespace roamtrace::gpsutils
