#pragma once

#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/maputils/model/MapPens.h"
#include "roamtrace/maputils/model/NavigationGuidance.h"
#include "roamtrace/ui/GpsStatusColours.h"

#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

class QFont;
class QPaintDevice;
class QPainter;

namespace roamtrace::maputils {

// Draws what the navigation view shows over its map image at each paint, onto any QPainter
// (the view's, or an offscreen image's): the own position and the follow circle in the
// colour of the receiver's state, the arrow toward a next waypoint off the view, the scale
// bar and the status sentence of a view without maps. It decides nothing: the view tells it
// what to draw where (view pixels).
class NavigationOverlay {
public:
    // The position symbol's outline, unturned: an arrowhead pointing up (north) with two legs.
    static constexpr std::array<int, 8> tXPt{ 4, -4, -4, 0, 4, 4, 0, -4 };
    static constexpr std::array<int, 8> tYPt{ 0, 0, 6, 0, 6, 0, -6, 0 };
    // The follow circle while the fix is good, lost, or the receiver is not connected.
    static inline const QPen NORMALPEN{ GpsStatusColours::NORMALCOLOR, 2, Qt::DashLine };
    static inline const QPen LOSTPEN{ GpsStatusColours::LOSTCOLOR, 2, Qt::DashLine };
    static inline const QPen DISCONNECTPEN{ GpsStatusColours::BADCOLOR, 2, Qt::DashLine };

    // The position at position (none: never known) turned by heading (degrees, clockwise from
    // north), the last one while the fix is lost or the receiver silent; then, with
    // followRadius above 0, the follow circle around the middle in the colour of the status.
    void drawMyPosition(
        QPainter& g, QSize view, gpsutils::GpsStatus status, const QPoint* position, double heading, int followRadius);
    // The outline at (x, y) turned by heading; exactly 0 draws it unturned.
    void drawPositionSymbolAt(QPainter& g, int x, int y, double heading);
    // Bottom left, on a light box: the bar and its label.
    void drawScaleBar(QPainter& g, QSize view, const NavigationGuidance::ScaleBar& bar);
    // An arrow inside the view's edge, from the middle toward target (off the view).
    void drawEdgeArrow(QPainter& g, QRect view, QPoint target);
    // The sentence in the middle of the view, on a light box, wrapped at spaces and, where a
    // word is longer than the line (a folder path), anywhere. False when the view is too low
    // for all of it: it then ends in an ellipsis on its last line.
    bool drawStatusSentence(QPainter& g, QRect view, const QString& sentence);
    // The lines of sentence within width pixels (font on device), at most maxLines: wrapped at
    // spaces, and anywhere in a word longer than the line; when more would be needed, the last
    // one ends in an ellipsis. Joined, the lines of a sentence that fits are the sentence.
    static QStringList sentenceLines(
        const QString& sentence, const QFont& font, QPaintDevice* device, int width, int maxLines);

private:
    std::array<QPoint, 8> tXY; // the turned outline, so that a paint allocates nothing
};

} // namespace roamtrace::maputils
