#include "roamtrace/maputils/view/NavigationPenMode.h"

#include "roamtrace/maputils/model/GeoGraphable.h"
#include "roamtrace/maputils/model/WaypointList.h"

namespace roamtrace::maputils {

NavigationPenMode::Outcome NavigationPenMode::tap(QPoint p, GeoGraphable& map)
{
    const int w = myWaypoints.indexOfClosestPoint(p, myReach, map);
    if (w < 0) {
        // The new waypoint becomes the selected one. A locked list keeps its selection: the
        // lock always has one.
        if (!myWaypoints.addLast(p, map))
            return {};
        return { Response::REDRAW, {} };
    }
    myWaypoints.setSelectedWaypoint(w);
    const QPoint at = myWaypoints.getMapPointFromPosition(w, tmpGD, tmpPt, map);
    return { Response::REDRAW_AREA, QRect(at.x() - myReach, at.y() - myReach, 2 * myReach, 2 * myReach) };
}

NavigationPenMode::Outcome NavigationPenMode::hold(QPoint p, GeoGraphable& map, bool hasWaypointMenu, bool hasMapMenu)
{
    const int w = myWaypoints.indexOfClosestPoint(p, myReach, map);
    if (w < 0) {
        if (!hasMapMenu)
            return {};
        myLastPenHeldPoint = p;
        return { Response::MENU_ON_MAP, {} };
    }
    if (!hasWaypointMenu)
        return {};
    myIdxLastPenHeld = w;
    return { Response::MENU_ON_WAYPOINT, {} };
}

void NavigationPenMode::press(QPoint p)
{
    myPressPoint = p;
    myDragIndex = DRAG_UNDECIDED;
}

NavigationPenMode::Outcome NavigationPenMode::drag(QPoint pen, QPoint offset, GeoGraphable& map)
{
    if (myDragIndex == DRAG_UNDECIDED) {
        // Decided once, where the pen came down: on a waypoint's symbol (drawn at its map
        // pixel plus the offset of a move not yet rebuilt) the drag moves that waypoint;
        // anywhere else, or with the waypoints locked, it moves the map, whatever it passes.
        const int w =
            myWaypoints.isLocked() ? -1 : myWaypoints.indexOfClosestPoint(myPressPoint - offset, myReach, map);
        myDragIndex = w >= 0 ? w : DRAG_PAN;
        if (w >= 0)
            myWaypoints.setSelectedWaypoint(w);
    }
    if (myDragIndex == DRAG_PAN)
        return { Response::PAN, {} };
    ptDrag = pen;
    return { Response::REPAINT, {} };
}

NavigationPenMode::Outcome NavigationPenMode::release(QPoint pen, QPoint offset, GeoGraphable& map)
{
    const int moved = myDragIndex;
    myDragIndex = DRAG_UNDECIDED;
    if (moved >= 0 && ptDrag.x() >= 0)
        static_cast<void>(myWaypoints.movePointAt(moved, pen - offset, map)); // decided unlocked
    ptDrag.setX(-1);
    // A moved waypoint, or the map where the drag left it.
    return { Response::REDRAW, {} };
}

} // namespace roamtrace::maputils
