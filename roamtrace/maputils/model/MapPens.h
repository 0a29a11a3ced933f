#pragma once

#include <QColor>
#include <QPen>

namespace roamtrace::maputils {

// The pens of what is drawn over a map, shared by the navigation view (TiledMapBrowser), the
// renderer that the tools and tests draw with (MapRenderer) and the legends of the panels.
struct MapPens {
    static inline const QPen PENVISITEDWP{ QColor(60, 180, 220), 1, Qt::SolidLine }; // waypoints passed
    static inline const QPen PENNONVISITEDWP{ QColor(60, 180, 220), 2, Qt::SolidLine }; // waypoints ahead
    static inline const QPen PENTRACK{ QColor(220, 40, 220), 2, Qt::SolidLine }; // the current track
    static inline const QPen PENROUTE{ QColor(250, 150, 0), 3, Qt::DashLine }; // the followed route
    static inline const QPen PENPOSITION{ QColor(255, 90, 10), 2, Qt::SolidLine }; // the position symbol
};

} // namespace roamtrace::maputils
