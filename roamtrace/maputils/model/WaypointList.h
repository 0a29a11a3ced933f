#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/MapTrack.h"

#include <QPoint>

#include <filesystem>
#include <string>

namespace roamtrace::maputils {

class GeoGraphable;

// The user's waypoints as the Navigate panel edits them, without a widget: the list with its
// next and selected waypoints (myTrWaypoints, see MapTrack), whether it changed since it was
// loaded, saved or cleared, and whether it is locked. Every operation keeps these together:
// an edit marks the list changed, a locked list takes no new or moved waypoint, the selection
// stays within the list, and locking gives a list of waypoints a next and a selected one.
class WaypointList {
public:
    // Empty, drawn with the navigation view's waypoint pens.
    WaypointList();

    // For drawing (MapTrack::drawIn and the renderer) and reading; changes go through the
    // operations below.
    MapTrack& track() { return myTrWaypoints; }
    const MapTrack& track() const { return myTrWaypoints; }
    int getSize() const { return myTrWaypoints.getSize(); }
    gpsutils::TrackPoint* getPointAt(int index) { return myTrWaypoints.getPointAt(index); }
    gpsutils::TrackPoint* getNext() { return myTrWaypoints.getNext(); }
    int getNextWaypoint() const { return myTrWaypoints.getIndexNext(); }
    int getSelectedWaypoint() const { return myTrWaypoints.getIndexSelected(); }
    double getTotalLength() const { return myTrWaypoints.getTotalLength(); }
    // The pixel of waypoint index on map; dest unchanged for an invalid index.
    QPoint& getMapPointFromPosition(int index, gpsutils::GeoDirection& scratch, QPoint& dest, GeoGraphable& map)
    {
        return myTrWaypoints.getMapPointFromPosition(index, scratch, dest, map);
    }
    // The waypoint drawn nearest to pixel p within maxDistance pixels, or -1.
    int indexOfClosestPoint(QPoint p, int maxDistance, GeoGraphable& map)
    {
        return myTrWaypoints.indexOfClosestPoint(p, maxDistance, map);
    }

    bool isWaypointsChanged() const { return myIsWaypointsChanged; }
    // Marks the list as changed or not, as a caller that knows better says (tests; a file
    // written elsewhere).
    void setWaypointsChanged(bool changed) { myIsWaypointsChanged = changed; }
    bool isLocked() const { return myIsLocked; }

    // Edits. A waypoint at pixel p of map, selected, appended; false (nothing changed) while
    // locked.
    bool addLast(QPoint p, GeoGraphable& map);
    // A waypoint at a typed position (WGS 84, degrees), selected, appended; false while locked.
    bool addLastAt(double latDeg, double lonDeg);
    // Waypoint index to pixel p of map; false (nothing changed) while locked or for an
    // invalid index.
    bool movePointAt(int index, QPoint p, GeoGraphable& map);
    // Removes waypoint i; a selection past the end becomes the last waypoint.
    void removeWaypointAt(int i);
    // The waypoints in reverse order.
    void invertWaypoints();
    // No waypoints, unchanged, unlocked.
    void resetWaypoints();

    // Selection and next waypoint (MapTrack's rules); they do not count as changes.
    void setSelectedWaypoint(int index) { myTrWaypoints.setSelectedIndex(index); }
    void selectNext(int direction) { myTrWaypoints.selectNext(direction); }
    void setNextWaypoint(int index) { myTrWaypoints.setNextTo(index); }
    // The next waypoint is reached: the one after it becomes the next.
    void visitNext() { myTrWaypoints.visitNext(); }

    // Locking: a list of waypoints gets a next and a selected waypoint (the first) when it
    // had none; an empty one neither. Unlocking changes nothing else.
    void setWPLocked(bool locked);
    // The lock as the settings stored it, with the indexes as they were stored too.
    void restoreLocked(bool locked) { myIsLocked = locked; }

    // The waypoint file (WaypointFile). Saving clears the change mark on success only, so
    // that leaving still asks after a failed write; loading makes the first waypoint the next
    // one and clears the mark in any case (a failed load leaves an empty list). A problem on
    // failure.
    // A name ending in ".gpx" is written as GPX (a track of the waypoints), for a planner.
    [[nodiscard]] gpsutils::Result<void> saveWaypoints(const std::filesystem::path& file);
    static bool isGpxName(const std::filesystem::path& file);
    // The points of record (a GPX route or waypoint set) as the list, the first one next and
    // selected, unchanged.
    void replaceWith(const gpsutils::TrackRecord& record);
    [[nodiscard]] gpsutils::Result<void> loadWaypoints(const std::filesystem::path& file);

private:
    MapTrack myTrWaypoints;
    bool myIsWaypointsChanged = false;
    bool myIsLocked = false;
};

} // namespace roamtrace::maputils
