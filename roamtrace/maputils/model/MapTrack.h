#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/maputils/model/GeoGraphable.h"

#include <QPen>
#include <QPoint>
#include <QRect>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

class QPainter;

namespace roamtrace::maputils {

// An ordered list of positions drawn on a map as a line with direction arrows: the track
// being recorded (sharing the tracer's record) or the user's waypoints. It keeps a selected
// point, a next point (the navigation target; the points before it count as visited) and the
// cumulative length along the list in each point's lengthHere.
//
// Every point of the list is a TrackPoint: loading turns plain position lines into them.
class MapTrack {
public:
    static const QPen PENHANDLE;
    static const QPen PENSELECTEDRING; // the selected point's ring, inverting
    static constexpr int DISTANCESYMBOLSSQUARE = 1024; // (32 pixels)^2 between arrows

    // An empty list of its own.
    MapTrack(const QPen& visited, const QPen& nonVisited);
    // Uses shared (not a copy): points appended to it by its owner show here. shared must
    // outlive the list.
    MapTrack(const QPen& visited, const QPen& nonVisited, gpsutils::TrackRecord& shared);
    MapTrack(const MapTrack&) = delete;
    MapTrack& operator=(const MapTrack&) = delete;

    int getSize() const { return static_cast<int>(myTrack->size()); }
    gpsutils::TrackPoint* getPointAt(int index);
    double getTotalLength() const { return myTotalLength; }
    gpsutils::TrackPoint* getNext() { return getPointAt(myIndexNext); }
    gpsutils::TrackPoint* getSelected() { return getPointAt(myIndexSelected); }
    int getIndexNext() const { return myIndexNext; }
    int getIndexSelected() const { return myIndexSelected; }
    gpsutils::TrackRecord& record() { return *myTrack; }

    void setSelectedIndex(int index);
    void selectNext(int direction);
    void visitNext();
    void setNextTo(int index);
    void addLast(QPoint p, GeoGraphable& map);
    // As addLast, at a position typed (WGS 84, degrees), altitude 0.
    void addLastAt(double latDeg, double lonDeg);
    void updateDistancesFromIndex(int start);
    void removeAt(int index);
    void removeAll();
    // The point drawn nearest to p within maxDistance pixels (exclusive; the higher index
    // wins a tie), or -1.
    int indexOfClosestPoint(QPoint p, int maxDistance, GeoGraphable& map);
    void movePointAt(int index, QPoint p, GeoGraphable& map);
    void reverse();
    // The pixel of the point at index; dest unchanged for an invalid index.
    QPoint& getMapPointFromPosition(int index, gpsutils::GeoDirection& scratch, QPoint& dest, GeoGraphable& map);

    // Replaces the points with the last track of a waypoint file (WaypointFile), the first one
    // selected and next. A problem ("FILE: reason"), with an empty list, on failure.
    [[nodiscard]] gpsutils::Result<void> loadFromFile(const std::filesystem::path& file);
    // Writes the points as a waypoint file (WaypointFile); a problem on failure.
    [[nodiscard]] gpsutils::Result<void> writeToFile(const std::filesystem::path& file);

    // Draws the list on map within r. Arrows and the lone-point triangle are filled with the
    // colour of the pen in use; with a marker size, each point is a ring of that diameter in
    // the colour of its pen.
    void drawIn(QPainter& g, const QRect& r, GeoGraphable& map);
    // The selection handle, inverting what is under it: a 5 x 5 square; with a marker size, a
    // ring of that diameter around it.
    void drawHandle(QPainter& g, int x, int y);
    // The diameter in pixels of each point's ring, which the user taps (0, the default: the
    // points are the line's corners only, as for a recorded track).
    void setMarkerSize(int pixels) { myMarkerSize = pixels < 0 ? 0 : pixels; }
    int markerSize() const { return myMarkerSize; }
    // The direction arrow around (0, 0) for a heading given by its sine and cosine.
    static void arrowTriangle(double sinH, double cosH, std::array<int, 3>& px, std::array<int, 3>& py);

    QPen thePenVisited;
    QPen thePenNonVisited;

private:
    void fillTriangle(QPainter& g, int x, int y);
    void drawMarker(QPainter& g, int x, int y, const QPen& ring);

    std::unique_ptr<gpsutils::TrackRecord> myOwnTrack;
    gpsutils::TrackRecord* myTrack;
    int myIndexSelected = -1;
    int myIndexNext = 0;
    double myTotalLength = 0.0; // metres
    int myMarkerSize = 0; // pixels
    QPen myRingVisited;
    QPen myRingNonVisited;
    std::array<int, 3> tPX{};
    std::array<int, 3> tPY{};
    gpsutils::GeoPoint ptTmp;
    gpsutils::GeoDirection gdTmp;
    QPoint myPixel;
};

} // namespace roamtrace::maputils
