#include "roamtrace/maputils/view/RouteEditor.h"

#include "roamtrace/maputils/model/NavigationGuidance.h"
#include "roamtrace/maputils/model/WaypointList.h"
#include "roamtrace/maputils/view/NavigationPenMode.h"

#include <utility>

namespace roamtrace::maputils {

RouteEditor::RouteEditor(WaypointList& waypoints, NavigationGuidance& guidance, const NavigationPenMode& pen,
    std::function<void()> rebuild, std::function<void()> repaint)
    : myWaypoints(waypoints), myGuidance(guidance), myPen(pen), myRebuild(std::move(rebuild)),
      myRepaint(std::move(repaint))
{ }

void RouteEditor::resetWaypoints()
{
    myWaypoints.resetWaypoints();
    myRebuild();
}

void RouteEditor::invertWaypoints()
{
    myWaypoints.invertWaypoints();
    myGuidance.remakeWaypointRoute();
    myRebuild();
}

bool RouteEditor::reverseRoute()
{
    if (myGuidance.isFollowingTrack()) {
        myGuidance.route().reverse();
    } else {
        if (myWaypoints.getSize() < 2)
            return false;
        // The next waypoint is then found along the turned line at the next fix.
        invertWaypoints();
    }
    myRepaint();
    return true;
}

bool RouteEditor::followRouteFromNearest()
{
    if (!myGuidance.isFollowingTrack() && myWaypoints.getSize() < 2)
        return false;
    myGuidance.remakeWaypointRoute(); // none while a track is followed
    myGuidance.route().followFromNearest();
    myRepaint();
    return true;
}

void RouteEditor::removeWaypointAt(int i)
{
    myWaypoints.removeWaypointAt(i);
    myRebuild();
}

void RouteEditor::removePenHeldWaypoint()
{
    removeWaypointAt(myPen.heldWaypoint());
}

void RouteEditor::visitPenHeldWaypoint()
{
    myWaypoints.setNextWaypoint(myPen.heldWaypoint());
    myGuidance.holdNext(myWaypoints.getNextWaypoint());
    myRebuild();
}

bool RouteEditor::addWaypointAt(double latDeg, double lonDeg)
{
    if (!myWaypoints.addLastAt(latDeg, lonDeg))
        return false;
    myRebuild();
    return true;
}

gpsutils::Result<void> RouteEditor::saveWaypoints(const QString& file)
{
    return myWaypoints.saveWaypoints(file.toStdString());
}

gpsutils::Result<void> RouteEditor::loadWaypoints(const QString& file)
{
    gpsutils::Result<void> loaded = myWaypoints.loadWaypoints(file.toStdString());
    myRebuild();
    return loaded;
}

NavigationFileOpener::Outcome RouteEditor::openNavigationFile(
    const QString& file, const NavigationFileOpener::Choose& choose, std::string& error, int* item)
{
    const NavigationFileOpener::Outcome done =
        NavigationFileOpener::open(file.toStdString(), choose, myWaypoints, myGuidance, error, item);
    myRebuild();
    return done;
}

} // namespace roamtrace::maputils
