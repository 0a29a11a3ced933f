#pragma once

#include "roamtrace/maputils/model/MapPens.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace roamtrace::maputils {

class MapTrack;
class OnlineTileLayer;
class TiledMap;

// Paints a map set with the current track and the waypoints onto any QPainter target, as the
// navigation view shows them, without a widget: the view owns one, the tool and the tests
// draw offscreen with it. The map set's centre is kept at the middle of the view.
//
// A frame is one or more render() calls for the areas to redraw, then finishFrame(), which
// releases the images of the maps no longer shown.
class MapRenderer {
public:
    // The navigation view's pens of the waypoints and of the current track.
    static inline const QPen& PENVISITEDWP = MapPens::PENVISITEDWP;
    static inline const QPen& PENNONVISITEDWP = MapPens::PENNONVISITEDWP;
    static inline const QPen& PENTRACK = MapPens::PENTRACK;

    MapRenderer() = default;
    MapRenderer(TiledMap* map, QSize viewSize);

    void setMap(TiledMap* map);
    TiledMap* map() const { return myMap; }
    // Either may be null (not drawn).
    void setTracks(MapTrack* track, MapTrack* waypoints);
    void setBackground(const QColor& colour) { myBackground = colour; }
    // Maps drawn at another scale than their own are interpolated (the default), or show each
    // source pixel whole (exact colours, within half a view pixel of their positions).
    void setSmoothPixels(bool on) { mySmoothPixels = on; }
    // Online tiles drawn alone or under the maps; null for none. Not owned.
    void setOnlineTiles(OnlineTileLayer* layer) { myOnline = layer; }
    void setViewSize(QSize size);
    QSize viewSize() const { return mySize; }

    // Moves the map by a drag of drag view pixels, within the map set's bounds; returns the
    // move actually made.
    QPoint pan(QPoint drag);
    // Maps, then track, then waypoints, within area (view pixels).
    void render(QPainter& g, const QRect& area);
    void finishFrame();
    // A whole frame into image, which gets the view's size when it has another.
    void renderFrame(QImage& image);
    // Pans and redraws only what the move uncovered: image holds the previous frame and is
    // shifted in place. Returns the move actually made.
    QPoint panFrame(QImage& image, QPoint drag);

private:
    TiledMap* myMap = nullptr;
    MapTrack* myTrack = nullptr;
    MapTrack* myWaypoints = nullptr;
    OnlineTileLayer* myOnline = nullptr;
    QColor myBackground = Qt::white;
    bool mySmoothPixels = true;
    QSize mySize{ 480, 640 };
};

} // namespace roamtrace::maputils
