#pragma once

#include <QIcon>
#include <QPen>

namespace roamtrace {

// The menu pictures of a kind of line on the map (waypoints, the track): a 16 x 16 zigzag in the
// line's own pen, and the same crossed out for "off", white made transparent.
class LineKindIcons {
public:
    static QIcon on(const QPen& pen);
    static QIcon off(const QPen& pen);

private:
    static QPixmap zigzag(const QPen& pen);
    static QIcon whiteTransparent(const QPixmap& p);
};

} // namespace roamtrace
