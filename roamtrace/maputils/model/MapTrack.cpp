#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include "roamtrace/maputils/model/WaypointFile.h"

#include <QPaintEngine>
#include <QPainter>

#include <array>
#include <cmath>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;
using gpsutils::TrackPoint;
using gpsutils::TrackRecord;

const QPen MapTrack::PENHANDLE(QColor(0, 0, 0), 2, Qt::SolidLine);
const QPen MapTrack::PENSELECTEDRING(QColor(0, 0, 0), 3, Qt::SolidLine);

namespace {

constexpr double kDegToRad = 0.017453292519943295;

} // namespace

MapTrack::MapTrack(const QPen& visited, const QPen& nonVisited)
    : thePenVisited(visited), thePenNonVisited(nonVisited), myOwnTrack(std::make_unique<TrackRecord>()),
      myTrack(myOwnTrack.get())
{ }

MapTrack::MapTrack(const QPen& visited, const QPen& nonVisited, TrackRecord& shared)
    : thePenVisited(visited), thePenNonVisited(nonVisited), myTrack(&shared)
{
    if (!myTrack->empty()) {
        if (const TrackPoint* last = myTrack->lastPoint().asTrackPoint()) {
            myTotalLength = last->lengthHere;
        } else {
            updateDistancesFromIndex(0);
        }
    }
}

TrackPoint* MapTrack::getPointAt(int index)
{
    if (index < 0 || index >= getSize()) {
        return nullptr;
    }
    return myTrack->trackPointAt(static_cast<std::size_t>(index));
}

void MapTrack::setSelectedIndex(int index)
{
    if (index >= getSize()) {
        return;
    }
    myIndexSelected = index < 0 ? -1 : index;
}

void MapTrack::selectNext(int direction)
{
    const int n = getSize();
    if (n == 0) {
        return;
    }
    int i = myIndexSelected + (direction >= 0 ? 1 : -1);
    if (myIndexSelected < 0 && direction < 0) {
        i = n - 1;
    }
    if (i >= n) {
        i = 0;
    } else if (i < 0) {
        i = n - 1;
    }
    myIndexSelected = i;
}

void MapTrack::visitNext()
{
    const int n = getSize();
    if (n == 0) {
        return;
    }
    ++myIndexNext;
    if (myIndexNext >= n) {
        --myIndexNext;
    }
}

void MapTrack::setNextTo(int index)
{
    const int n = getSize();
    myIndexNext = index < 0 ? -1 : (index >= n ? n : index);
}

void MapTrack::addLast(QPoint p, GeoGraphable& map)
{
    TrackPoint& t = myTrack->addTrackPoint();
    map.getPointFromMap(p.x(), p.y(), t);
    t.altSeaLevel = 0.0;
    myIndexSelected = getSize() - 1;
    myIndexNext = 0;
    updateDistancesFromIndex(myIndexSelected);
}

void MapTrack::addLastAt(double latDeg, double lonDeg)
{
    TrackPoint& t = myTrack->addTrackPoint();
    t.setPosition(latDeg, lonDeg);
    t.altSeaLevel = 0.0;
    t.computeCartesian();
    myIndexSelected = getSize() - 1;
    myIndexNext = 0;
    updateDistancesFromIndex(myIndexSelected);
}

void MapTrack::updateDistancesFromIndex(int start)
{
    const int n = getSize();
    if (n == 0) {
        myTotalLength = 0.0;
        return;
    }
    if (start < 0 || start >= n) {
        return;
    }
    // A plain point before start holds no length: start over from the first point.
    if (start > 0 && !myTrack->trackPointAt(static_cast<std::size_t>(start - 1))) {
        start = 0;
    }
    double length = 0.0;
    GeoPoint* previous = &myTrack->pointAt(0);
    if (start > 0) {
        previous = &myTrack->pointAt(static_cast<std::size_t>(start - 1));
        length = previous->asTrackPoint()->lengthHere;
    } else if (TrackPoint* first = previous->asTrackPoint()) {
        first->lengthHere = 0.0;
    }
    myTotalLength = length;
    if (n == 1) {
        return;
    }
    for (int i = start; i < n; ++i) {
        GeoPoint& here = myTrack->pointAt(static_cast<std::size_t>(i));
        length += previous->distance(here);
        if (TrackPoint* t = here.asTrackPoint()) {
            t->lengthHere = length;
        }
        previous = &here;
    }
    myTotalLength = length;
}

void MapTrack::removeAt(int index)
{
    if (index < 0 || index >= getSize()) {
        return;
    }
    myTrack->removeAt(static_cast<std::size_t>(index));
    const int n = getSize();
    if (n == 0) {
        myIndexSelected = -1;
        myIndexNext = 0;
        myTotalLength = 0.0;
        return;
    }
    if (n == 1) {
        myIndexSelected = -1;
        if (TrackPoint* t = getPointAt(0)) {
            t->lengthHere = 0.0;
        }
        myTotalLength = 0.0;
        return;
    }
    if (index < n) {
        updateDistancesFromIndex(index);
        myIndexSelected = index;
    } else {
        myIndexSelected = n - 1;
    }
    myIndexNext = 0;
    updateDistancesFromIndex(0);
}

void MapTrack::removeAll()
{
    myTrack->removeAll();
    myIndexSelected = -1;
    myIndexNext = -1;
    myTotalLength = 0.0;
}

int MapTrack::indexOfClosestPoint(QPoint p, int maxDistance, GeoGraphable& map)
{
    double best = static_cast<double>(maxDistance) * maxDistance;
    int result = -1;
    for (int i = getSize() - 1; i >= 0; --i) {
        map.getMapPointFromPosition(myTrack->pointAt(static_cast<std::size_t>(i)), gdTmp, myPixel);
        const double dx = static_cast<double>(myPixel.x()) - p.x();
        const double dy = static_cast<double>(myPixel.y()) - p.y();
        const double d = dx * dx + dy * dy;
        if (d < best) {
            result = i;
            best = d;
        }
    }
    return result;
}

void MapTrack::movePointAt(int index, QPoint p, GeoGraphable& map)
{
    if (index < 0 || index >= getSize()) {
        return;
    }
    GeoPoint& point = myTrack->pointAt(static_cast<std::size_t>(index));
    map.getPointFromMap(p.x(), p.y(), point);
    point.altSeaLevel = 0.0;
    updateDistancesFromIndex(index);
}

void MapTrack::reverse()
{
    if (getSize() == 0) {
        return;
    }
    myTrack->reverse();
    updateDistancesFromIndex(0);
    myIndexSelected = 0;
    myIndexNext = 0;
}

QPoint& MapTrack::getMapPointFromPosition(int index, GeoDirection& scratch, QPoint& dest, GeoGraphable& map)
{
    if (index < 0 || index >= getSize()) {
        return dest;
    }
    return map.getMapPointFromPosition(myTrack->pointAt(static_cast<std::size_t>(index)), scratch, dest);
}

gpsutils::Result<void> MapTrack::loadFromFile(const std::filesystem::path& file)
{
    if (gpsutils::Result<void> read = WaypointFile::read(file, *myTrack); !read) {
        removeAll();
        return read;
    }
    updateDistancesFromIndex(0);
    myIndexSelected = 0;
    myIndexNext = 0;
    return {};
}

gpsutils::Result<void> MapTrack::writeToFile(const std::filesystem::path& file)
{
    return WaypointFile::write(file, *myTrack);
}

void MapTrack::fillTriangle(QPainter& g, int x, int y)
{
    const QPoint vertices[3] = { QPoint(x + tPX[0], y + tPY[0]), QPoint(x + tPX[1], y + tPY[1]),
        QPoint(x + tPX[2], y + tPY[2]) };
    const QPen pen = g.pen();
    const QBrush brush = g.brush();
    g.setPen(Qt::NoPen);
    g.setBrush(pen.color());
    g.drawPolygon(vertices, 3);
    g.setBrush(brush);
    g.setPen(pen);
}

void MapTrack::drawIn(QPainter& g, const QRect& r, GeoGraphable& map)
{
    const int n = getSize();
    if (n == 0) {
        return;
    }
    const QPen oldPen = g.pen();
    if (myMarkerSize > 0) {
        // Once per drawing, not per point: the rings in the colours of the line's pens.
        myRingVisited = QPen(thePenVisited.color(), 2);
        myRingNonVisited = QPen(thePenNonVisited.color(), 2);
    }
    g.setPen(thePenVisited);
    int lX = -1;
    int lY = -1;
    int aX = -1;
    int aY = -1;
    bool visitedMode = true;
    bool previousVisible = true;
    double sinH = 0.0;
    double cosH = 0.0;
    for (int i = 0; i < n; ++i) {
        GeoPoint& point = myTrack->pointAt(static_cast<std::size_t>(i));
        map.getMapPointFromPosition(point, gdTmp, myPixel);
        const int x = myPixel.x();
        const int y = myPixel.y();
        const bool visible = r.contains(x, y);
        if (i > 0 && (previousVisible || visible)) {
            const double ldx = static_cast<double>(x) - lX;
            const double ldy = static_cast<double>(y) - lY;
            if (ldx * ldx + ldy * ldy > 4.0) {
                const double adx = static_cast<double>(x) - aX;
                const double ady = static_cast<double>(y) - aY;
                if (adx * adx + ady * ady > DISTANCESYMBOLSSQUARE) {
                    if (i < n - 1) {
                        const double h = point.headingTo(myTrack->pointAt(static_cast<std::size_t>(i + 1))) * kDegToRad;
                        sinH = std::sin(h);
                        cosH = std::cos(h);
                    }
                    aX = x;
                    aY = y;
                    arrowTriangle(sinH, cosH, tPX, tPY);
                    fillTriangle(g, x, y);
                }
                g.drawLine(lX, lY, x, y);
                lX = x;
                lY = y;
            }
        } else {
            lX = aX = x;
            lY = aY = y;
        }
        previousVisible = visible;
        if (visible && myMarkerSize > 0) {
            drawMarker(g, x, y, i < myIndexNext ? myRingVisited : myRingNonVisited);
        }
        if (visible && i == myIndexSelected) {
            drawHandle(g, x, y);
        }
        if (visitedMode && i == myIndexNext) {
            g.setPen(thePenNonVisited);
            visitedMode = false;
        }
    }
    if (n == 1) {
        g.setPen(thePenNonVisited);
        tPX = { 0, 3, -3 };
        tPY = { -3, 3, 3 };
        fillTriangle(g, lX, lY);
    }
    g.setPen(oldPen);
}

void MapTrack::arrowTriangle(double sinH, double cosH, std::array<int, 3>& px, std::array<int, 3>& py)
{
    // Tip 6 pixels ahead; the base corners are the tip turned by 135 degrees each way and
    // halved, in integers truncated toward zero.
    const int a = static_cast<int>(6.0 * sinH);
    const int b = static_cast<int>(-6.0 * cosH);
    px = { a, -(a + b) / 2, -(a - b) / 2 };
    py = { b, (a - b) / 2, -(a + b) / 2 };
}

void MapTrack::drawHandle(QPainter& g, int x, int y)
{
    const QPainter::CompositionMode oldMode = g.compositionMode();
    const bool inverting = g.paintEngine() && g.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    if (inverting) {
        g.setCompositionMode(QPainter::RasterOp_NotDestination);
    }
    g.fillRect(x - 2, y - 2, 5, 5, PENHANDLE.color());
    if (myMarkerSize > 0) {
        drawMarker(g, x, y, PENSELECTEDRING); // thicker than a point's ring: seen at a glance
    }
    g.setCompositionMode(oldMode);
}

void MapTrack::drawMarker(QPainter& g, int x, int y, const QPen& ring)
{
    // A ring, not a disc: the map stays readable under it.
    const QPen oldPen = g.pen();
    const QBrush oldBrush = g.brush();
    g.setPen(ring);
    g.setBrush(Qt::NoBrush);
    const int d = myMarkerSize;
    g.drawEllipse(x - d / 2, y - d / 2, d, d);
    g.setBrush(oldBrush);
    g.setPen(oldPen);
}

} // namespace roamtrace::maputils
