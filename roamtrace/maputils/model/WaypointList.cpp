/*
 * Wraps a waypoint track with a lock and a changed flag. While the lock is set, adding and moving
 * points return false and leave the flag alone; edits that go through raise it. A successful save
 * clears the flag, and so do loading, resetting and replacing the list.
 */
#include "roamtrace/maputils/model/WaypointList.h"

#include "roamtrace/gpsutils/formats/ExporterToGPX11.h"

#include <cctype>

#include "roamtrace/maputils/model/MapPens.h"

namespace roamtrace::maputils {

WaypointList::WaypointList() : myTrWaypoints(MapPens::PENVISITEDWP, MapPens::PENNONVISITEDWP)
{ }

bool WaypointList::addLast(QPoint p, GeoGraphable& map)
{
    if (myIsLocked)
        return false;
    myTrWaypoints.addLast(p, map);
    myIsWaypointsChanged = true;
    return true;
}

bool WaypointList::addLastAt(double latDeg, double lonDeg)
{
    if (myIsLocked)
        return false;
    myTrWaypoints.addLastAt(latDeg, lonDeg);
    myIsWaypointsChanged = true;
    return true;
}

bool WaypointList::movePointAt(int index, QPoint p, GeoGraphable& map)
{
    if (myIsLocked || index < 0 || index >= getSize())
        return false;
    myTrWaypoints.movePointAt(index, p, map);
    myIsWaypointsChanged = true;
    return true;
}

void WaypointList::removeWaypointAt(int i)
{
    myTrWaypoints.removeAt(i);
    // If index 2 of three points was selected and still is after the removal, 2 >= 2 moves it to
    // 1; removing the only point gives -1, no selection.
    if (myTrWaypoints.getIndexSelected() >= myTrWaypoints.getSize())
        myTrWaypoints.setSelectedIndex(myTrWaypoints.getSize() - 1);
    myIsWaypointsChanged = true;
}

void WaypointList::invertWaypoints()
{
    myTrWaypoints.reverse();
    myIsWaypointsChanged = true;
}

void WaypointList::resetWaypoints()
{
    myTrWaypoints.removeAll();
    myIsWaypointsChanged = false;
    setWPLocked(false);
}

// Locking keeps a next or selected index that is already set and replaces only negative ones with
// 0; an empty list gets -1 for both. Unlocking leaves the indexes as they are.
void WaypointList::setWPLocked(bool locked)
{
    myIsLocked = locked;
    if (!locked)
        return;
    if (myTrWaypoints.getSize() > 0) {
        if (myTrWaypoints.getIndexNext() < 0)
            myTrWaypoints.setNextTo(0);
        if (myTrWaypoints.getIndexSelected() < 0)
            myTrWaypoints.setSelectedIndex(0);
    } else {
        myTrWaypoints.setNextTo(-1);
        myTrWaypoints.setSelectedIndex(-1);
    }
}

gpsutils::Result<void> WaypointList::saveWaypoints(const std::filesystem::path& file)
{
    gpsutils::Result<void> written;
    if (isGpxName(file)) {
        // For a planner: the waypoints as a GPX track, in order.
        gpsutils::ExporterToGPX11 gpx(myTrWaypoints.record());
        written = gpx.exportToFile(file.string(), 0);
    } else {
        written = myTrWaypoints.writeToFile(file);
    }
    // After a failed write the flag stays up, so the edits still count as unsaved.
    if (written)
        myIsWaypointsChanged = false;
    return written;
}

gpsutils::Result<void> WaypointList::loadWaypoints(const std::filesystem::path& file)
{
    gpsutils::Result<void> loaded = myTrWaypoints.loadFromFile(file);
    myTrWaypoints.setNextTo(0);
    myIsWaypointsChanged = false;
    return loaded;
}

bool WaypointList::isGpxName(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    // "Tour.GPX" matches too. The cast to unsigned char is needed because std::tolower is
    // undefined for negative char values other than EOF.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".gpx";
}

void WaypointList::replaceWith(const gpsutils::TrackRecord& record)
{
    myTrWaypoints.removeAll();
    for (std::size_t i = 0; i < record.size(); ++i) {
        // A fresh point each time, so fields outside GeoPoint keep their defaults.
        gpsutils::TrackPoint t;
        static_cast<gpsutils::GeoPoint&>(t) = record.pointAt(i); // copyFrom takes measured points only
        myTrWaypoints.record().addPoint(t);
    }
    // Runs once, after all points are in, starting from the first.
    myTrWaypoints.updateDistancesFromIndex(0);
    myTrWaypoints.setNextTo(0);
    myTrWaypoints.setSelectedIndex(record.size() > 0 ? 0 : -1);
    myIsWaypointsChanged = false;
}

} // namespace roamtrace::maputils
