#pragma once

#include <QColor>

namespace roamtrace {

// The colours of the receiver's state, the same on the GPS button and around the position on
// the map: a fix, the fix lost while the receiver still talks, no connection.
struct GpsStatusColours {
    static inline const QColor FIX{192, 255, 192};
    static inline const QColor NO_FIX{240, 120, 0};
    static inline const QColor NOT_CONNECTED{160, 0, 0};
};

} // namespace roamtrace
