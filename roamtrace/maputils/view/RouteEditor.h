#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/NavigationFileOpener.h"

#include <QString>

#include <functional>
#include <string>

namespace roamtrace::maputils {

class NavigationGuidance;
class NavigationPenMode;
class WaypointList;

// What the Navigate panel does to the waypoints and the followed route through the map view:
// the list's operations with the guidance kept in step (a turned list turns the line through
// the waypoints too, a chosen next waypoint holds), the waypoint held with the pen acted on,
// and the waypoint and route files. After each it has the view drawn anew: rebuilt when the
// waypoints drawn into the map image changed, repainted when only the guidance did.
class RouteEditor {
public:
    // The list, the guidance and the pen mode must outlive the editor.
    RouteEditor(WaypointList& waypoints, NavigationGuidance& guidance, const NavigationPenMode& pen,
        std::function<void()> rebuild, std::function<void()> repaint);

    void resetWaypoints();
    void invertWaypoints();
    // The followed route (a track, or the line through the waypoints, whose list then turns
    // round too) the other way, followed from the point nearest the position; and followed
    // from that point as it is. Both false without a route of two points or more.
    [[nodiscard]] bool reverseRoute();
    [[nodiscard]] bool followRouteFromNearest();
    void removeWaypointAt(int i);
    // The waypoint of the last hold on one removed, or made the next (which then holds).
    void removePenHeldWaypoint();
    void visitPenHeldWaypoint();
    // A waypoint appended at a typed position (WGS 84, degrees) and selected; false (nothing
    // added) while the waypoints are locked.
    [[nodiscard]] bool addWaypointAt(double latDeg, double lonDeg);

    // Both a problem on failure.
    [[nodiscard]] gpsutils::Result<void> saveWaypoints(const QString& file);
    [[nodiscard]] gpsutils::Result<void> loadWaypoints(const QString& file);
    // A track log or GPX file as the waypoints or the followed route (NavigationFileOpener);
    // item: the GPX item chosen before, and the one opened.
    [[nodiscard]] NavigationFileOpener::Outcome openNavigationFile(
        const QString& file, const NavigationFileOpener::Choose& choose, std::string& error, int* item = nullptr);

private:
    WaypointList& myWaypoints;
    NavigationGuidance& myGuidance;
    const NavigationPenMode& myPen;
    std::function<void()> myRebuild;
    std::function<void()> myRepaint;
};

} // namespace roamtrace::maputils
