#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"

#include <QPoint>
#include <QRect>

namespace roamtrace::maputils {

class GeoGraphable;
class WaypointList;

// What the pen does on the navigation map, in the mode the waypoint list is in: the view hands
// it each gesture in view pixels and does what the outcome says (redraw, pan, open a menu).
//   - tap: on a waypoint selects it, locked or not, and a second tap keeps it selected; on
//     free map appends a waypoint, which becomes the selected one (not while locked);
//   - drag: started on a waypoint of an unlocked list, moves that waypoint (the handle follows
//     the pen, the waypoint moves at the release); otherwise moves the map;
//   - hold: opens the waypoint menu on a waypoint, the map menu on free map.
// A waypoint lies under the pen within reach() pixels of it: the view makes that half a
// fingertip on its screen, the size its waypoints are drawn at.
class NavigationPenMode {
public:
    static constexpr int DEFAULTREACH = 12; // pixels, until the view gives its own

    enum class Response {
        NOTHING,
        REDRAW, // the view drawn anew
        REDRAW_AREA, // the view drawn anew and area once more on top
        PAN, // the map moves with the pen
        REPAINT, // the symbols over the kept image (the handle follows the pen)
        MENU_ON_WAYPOINT, // the waypoint menu at the pen
        MENU_ON_MAP, // the map menu at the pen
    };
    struct Outcome {
        Response response = Response::NOTHING;
        QRect area;
    };

    // waypoints must outlive the mode.
    explicit NavigationPenMode(WaypointList& waypoints) : myWaypoints(waypoints) { }

    // Pixels from a waypoint within which the pen is on it (at least 1).
    void setReach(int pixels) { myReach = pixels < 1 ? 1 : pixels; }
    int reach() const { return myReach; }

    Outcome tap(QPoint p, GeoGraphable& map);
    // Which menus the view has: a hold where there is none does nothing.
    Outcome hold(QPoint p, GeoGraphable& map, bool hasWaypointMenu, bool hasMapMenu);
    // The pen came down at p: what a drag moves is decided at its first move.
    void press(QPoint p);
    // The pen is at pen while the map image is shifted by offset (a move not yet rebuilt).
    Outcome drag(QPoint pen, QPoint offset, GeoGraphable& map);
    Outcome release(QPoint pen, QPoint offset, GeoGraphable& map);

    // Where the handle of a waypoint being dragged is drawn; x = -1 when none.
    QPoint dragHandle() const { return ptDrag; }
    bool isDraggingWaypoint() const { return ptDrag.x() >= 0; }
    // The waypoint of the last hold on a waypoint (-1 before), the point of the last hold on
    // free map: what the menu's items act on.
    int heldWaypoint() const { return myIdxLastPenHeld; }
    QPoint heldPoint() const { return myLastPenHeldPoint; }

private:
    static constexpr int DRAG_UNDECIDED = -2;
    static constexpr int DRAG_PAN = -1;

    WaypointList& myWaypoints;
    int myReach = DEFAULTREACH;
    QPoint myPressPoint; // where the pen came down
    int myDragIndex = DRAG_UNDECIDED; // what the drag moves: a waypoint's index, or the map
    QPoint ptDrag{ -1, -1 };
    int myIdxLastPenHeld = -1;
    QPoint myLastPenHeldPoint{ 0, 0 };
    gpsutils::GeoDirection tmpGD;
    QPoint tmpPt;
};

} // namespace roamtrace::maputils
