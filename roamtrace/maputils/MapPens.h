#pragma once

#include <QColor>
#include <QPen>

namespace roamtrace::maputils {

// The pens of what is drawn over a map, shared by the navigation view, the renderer that the
// tools and tests draw with, and the legends of the panels.
struct MapPens {
    static inline const QPen WAYPOINT_VISITED{QColor(60, 180, 220), 1, Qt::SolidLine};
    static inline const QPen WAYPOINT_AHEAD{QColor(60, 180, 220), 2, Qt::SolidLine};
    static inline const QPen TRACK{QColor(220, 40, 220), 2, Qt::SolidLine};
    static inline const QPen POSITION{QColor(255, 90, 10), 2, Qt::SolidLine};
};

} // namespace roamtrace::maputils
