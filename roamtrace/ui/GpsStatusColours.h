#pragma once

#include <QColor>

namespace roamtrace {

// The colours of the receiver's state, the same on the GPS button of the panels (PanelHost)
// and around the position on the map (TiledMapBrowser): a fix, the fix lost while the
// receiver still talks, no connection.
struct GpsStatusColours {
    static inline const QColor NORMALCOLOR{ 192, 255, 192 }; // STATUS_OK
    static inline const QColor LOSTCOLOR{ 240, 120, 0 }; // STATUS_GPSLOST
    static inline const QColor BADCOLOR{ 160, 0, 0 }; // STATUS_NOK
};

} // namespace roamtrace
