#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/PositionTracer.h"
#include "roamtrace/gpsutils/SerialGPSConnection.h"
#include "roamtrace/maputils/view/MemoryLoad.h"
#include "runtime/KeyCodes.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTouchEvent>

#include <cmath>

namespace roamtrace::maputils {

namespace {

using gpsutils::Converters;
using gpsutils::SerialGPSConnection;

int truncated(double v) { return static_cast<int>(v); } // toward zero

QString text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

TiledMapBrowser::TiledMapBrowser(const QString& mapDir, QWidget* parent)
    : AbstractImageDisplay(parent), myTrWaypoints(PENVISITEDWP, PENNONVISITEDWP)
{
    setFocusPolicy(Qt::StrongFocus);
    setTiledMapFrom(mapDir);
}

TiledMapBrowser::~TiledMapBrowser() = default;

void TiledMapBrowser::setTiledMapFrom(const QString& dir)
{
    if (myMap)
        reAllocateImages(0, 0);
    myMap = std::make_unique<TiledMap>(dir);
    myRenderer.setMap(myMap.get());
}

void TiledMapBrowser::reAllocateImages(int width, int height)
{
    dispImage = QImage();
    if (width > 0 && height > 0) {
        // At the screen's pixel ratio, so that maps, lines and symbols stay sharp when scaled.
        const qreal ratio = devicePixelRatioF();
        dispImage = QImage(QSize(width, height) * ratio, QImage::Format_RGB32);
        dispImage.setDevicePixelRatio(ratio);
    }
}

void TiledMapBrowser::setDisplays(QLabel* point, QLabel* track)
{
    myLPoint = point;
    myLTrack = track;
}

void TiledMapBrowser::setPenHeldMenus(QMenu* onWaypoint, QMenu* onNoWaypoint)
{
    myMenPenHeldWP = onWaypoint;
    myMenPenHeldNoWP = onNoWaypoint;
}

void TiledMapBrowser::setActive(bool active)
{
    if (active)
        myState |= STATE_ACTIVE;
    else
        myState &= ~STATE_ACTIVE;
}

// ---- waypoints

void TiledMapBrowser::setWPLocked(bool locked)
{
    if (!locked) {
        myState &= ~STATE_LOCKWP;
        return;
    }
    myState |= STATE_LOCKWP;
    if (myTrWaypoints.getSize() > 0) {
        if (myTrWaypoints.getIndexNext() < 0)
            myTrWaypoints.setNextTo(0);
        if (myTrWaypoints.getIndexSelected() < 0)
            myTrWaypoints.setSelectedIndex(0);
    } else {
        myTrWaypoints.setNextTo(-1);
        myTrWaypoints.setSelectedIndex(-1);
    }
}

void TiledMapBrowser::resetWaypoints()
{
    myTrWaypoints.removeAll();
    myIsWaypointsChanged = false;
    setWPLocked(false);
    redraw(OPT_TRUNCHANGED);
}

void TiledMapBrowser::invertWaypoints()
{
    myTrWaypoints.reverse();
    myIsWaypointsChanged = true;
    redraw(OPT_TRUNCHANGED);
}

void TiledMapBrowser::removePenHeldWaypoint() { removeWaypointAt(myIdxLastPenHeld); }

void TiledMapBrowser::removeWaypointAt(int i)
{
    myTrWaypoints.removeAt(i);
    if (myTrWaypoints.getIndexSelected() >= myTrWaypoints.getSize())
        myTrWaypoints.setSelectedIndex(myTrWaypoints.getSize() - 1);
    myIsWaypointsChanged = true;
    redraw(OPT_TRUNCHANGED);
}

void TiledMapBrowser::visitPenHeldWaypoint()
{
    myTrWaypoints.setNextTo(myIdxLastPenHeld);
    redraw(OPT_TRUNCHANGED);
}

void TiledMapBrowser::reCenterOnPenHeldPoint()
{
    iOX = width() / 2 - myLastPenHeldPoint.x();
    iOY = height() / 2 - myLastPenHeldPoint.y();
    redraw(0);
}

bool TiledMapBrowser::saveWaypoints(const QString& file, std::string* error)
{
    // A failed write leaves the changes marked unsaved: leaving the panel still asks.
    const bool written = myTrWaypoints.writeToFile(file.toStdString(), error);
    if (written)
        myIsWaypointsChanged = false;
    return written;
}

bool TiledMapBrowser::loadWaypoints(const QString& file, std::string* error)
{
    const bool loaded = myTrWaypoints.loadFromFile(file.toStdString(), error);
    myTrWaypoints.setNextTo(0);
    redraw(0);
    myIsWaypointsChanged = false;
    return loaded;
}

// ---- scales

void TiledMapBrowser::reScaleOne()
{
    myMap->dScPixelOnMeters = myMap->findCenterCloserScale();
    redraw(0);
}

void TiledMapBrowser::reScaleMin()
{
    myMap->dScPixelOnMeters = myMap->findCenterMinScale();
    redraw(0);
}

void TiledMapBrowser::reScaleMax()
{
    myMap->dScPixelOnMeters = myMap->findCenterMaxScale();
    redraw(0);
}

void TiledMapBrowser::rescaleImage(double f)
{
    if (myMap)
        myMap->dScPixelOnMeters *= f;
}

void TiledMapBrowser::resizeTo(int w, int h)
{
    resize(w, h);
    redraw(0);
}

void TiledMapBrowser::resizeEvent(QResizeEvent* event)
{
    AbstractImageDisplay::resizeEvent(event);
    redraw(0);
}

// ---- tracer

void TiledMapBrowser::setCurrentTrack(gpsutils::TrackRecord& track)
{
    myTrCurrent = std::make_unique<MapTrack>(PENTRACK, PENTRACK, track);
    if (myState & STATE_DISPLAYTR)
        redraw(OPT_WPUNCHANGED);
}

void TiledMapBrowser::listenerUpdated(int bits, gpsutils::PositionTracer& tracer)
{
    bool rebuild = (bits & OPT_POSUPDATED) != 0;
    if (bits & OPT_TRACKUPDATED)
        rebuild = updateTracerStatus(tracer) || rebuild;
    if (rebuild)
        redraw(0);
    else
        update(); // the symbols, circle and labels over the kept image
}

bool TiledMapBrowser::updateTracerStatus(gpsutils::PositionTracer& tracer)
{
    myGPSStatus = tracer.getGPSStatus();
    if (myGPSStatus != SerialGPSConnection::STATUS_OK)
        return false;
    myCurrentPosition = tracer.myCurrent;
    const QPoint p = myMap->getMapPointFromPosition(*myCurrentPosition, tmpGD, tmpPt);
    const int dx = width() / 2 - p.x();
    const int dy = height() / 2 - p.y();
    if ((myState & STATE_FOLLOW) && dx * dx + dy * dy > myCenterRadius * myCenterRadius) {
        iOX = dx;
        iOY = dy;
        return true;
    }
    if (gpsutils::TrackPoint* next = myTrWaypoints.getNext()) {
        const QPoint q = myMap->getMapPointFromPosition(*next, tmpGD, tmpPt);
        const int qx = q.x() - p.x(), qy = q.y() - p.y();
        if (qx * qx + qy * qy < VISITDISTANCESQUARE) {
            myTrWaypoints.visitNext();
            return true;
        }
    }
    return false;
}

// ---- drawing

void TiledMapBrowser::updateDisplayedImage(const QRect* r, int)
{
    const QRect d(0, 0, width(), height());
    if (d.width() == 0 || d.height() == 0 || !myMap)
        return;
    if (dispImage.isNull() || dispImage.deviceIndependentSize().toSize() != d.size()
        || dispImage.devicePixelRatio() != devicePixelRatioF()) {
        reAllocateImages(d.width(), d.height());
        myCenterRadius = std::min(d.width(), d.height()) * 2 / 6;
        myRenderer.setViewSize(d.size()); // the map set's centre pixel in the middle
    }
    if (iOX != 0 || iOY != 0) {
        myRenderer.pan(QPoint(iOX, iOY));
        iOX = 0;
        iOY = 0;
    }
    if (MemoryLoad::percent() > MEMORYTHRESHOLD)
        myMap->releaseUnusedMaps();
    drawOffScreen(r);
    ++myRebuilds;
    update();
}

void TiledMapBrowser::drawOffScreen(const QRect* r)
{
    const QRect d(0, 0, width(), height());
    QPainter g(&dispImage);
    myRenderer.setBackground(palette().color(backgroundRole()));
    myRenderer.setTracks((myState & STATE_DISPLAYTR) ? myTrCurrent.get() : nullptr,
                         (myState & STATE_DISPLAYWP) ? &myTrWaypoints : nullptr);
    myRenderer.render(g, d);
    if (r != nullptr) {
        // The area once more on top: maps, then waypoints, then the track.
        g.setClipRect(*r);
        myMap->drawIn(g, *r, palette().color(backgroundRole()));
        if (myState & STATE_DISPLAYWP)
            myTrWaypoints.drawIn(g, *r, *myMap);
        if ((myState & STATE_DISPLAYTR) && myTrCurrent)
            myTrCurrent->drawIn(g, *r, *myMap);
    }
    g.end();
    // The map set lets go of the images no longer on screen.
    myRenderer.finishFrame();
}

QPoint TiledMapBrowser::viewPixelOf(gpsutils::GeoPoint& position)
{
    // While the map is dragged the symbols travel with it.
    return myMap->getMapPointFromPosition(position, tmpGD, tmpPt) + QPoint(iOX, iOY);
}

void TiledMapBrowser::doPaint(QPainter& g)
{
    AbstractImageDisplay::doPaint(g);
    g.setRenderHint(QPainter::Antialiasing, true);
    drawMyPosition(g);
    if (ptDrag.x() >= 0)
        myTrWaypoints.drawHandle(g, ptDrag.x(), ptDrag.y());
    drawOnScreenInformation();
}

void TiledMapBrowser::drawMyPosition(QPainter& g)
{
    g.setPen(PENPOSITION);
    g.setBrush(PENPOSITION.color());
    const QPen* circle = &PENPOSITION;
    if (myGPSStatus == SerialGPSConnection::STATUS_OK && myCurrentPosition) {
        const QPoint p = viewPixelOf(*myCurrentPosition);
        if (p.x() >= 0 && p.x() < width() && p.y() >= 0 && p.y() < height())
            drawPositionSymbolAt(g, p.x(), p.y(), myCurrentPosition->avgHeading);
        if (gpsutils::TrackPoint* next = myTrWaypoints.getNext())
            drawDirectionSymbolFor(g, myCurrentPosition->headingTo(*next) - myCurrentPosition->heading);
        circle = &NORMALPEN;
    } else if (myGPSStatus == SerialGPSConnection::STATUS_GPSLOST) {
        drawPositionSymbolAt(g, width() / 2, height() / 2, 0);
        circle = &LOSTPEN;
    } else if (myGPSStatus == SerialGPSConnection::STATUS_NOK) {
        drawPositionSymbolAt(g, width() / 2, height() / 2, 0);
        circle = &DISCONNECTPEN;
    }
    if (myState & STATE_FOLLOW) {
        const int r = myCenterRadius;
        g.setPen(*circle);
        g.setBrush(Qt::NoBrush);
        g.drawEllipse(QRect(width() / 2 - r, height() / 2 - r, 2 * r, 2 * r));
    }
}

void TiledMapBrowser::drawPositionSymbolAt(QPainter& g, int x, int y, double heading)
{
    if (heading == 0) {
        for (std::size_t i = 0; i < tXY.size(); ++i)
            tXY[i] = QPoint(x + tXPt[i], y + tYPt[i]);
    } else {
        const double a = heading * M_PI / 180;
        const double c = std::cos(a), s = std::sin(a);
        for (std::size_t i = tXY.size(); i-- > 0;)
            tXY[i] = QPoint(x + truncated(tXPt[i] * c - tYPt[i] * s), y + truncated(tXPt[i] * s + tYPt[i] * c));
    }
    g.setBrush(Qt::NoBrush);
    g.drawPolygon(tXY.data(), static_cast<int>(tXY.size()));
}

void TiledMapBrowser::drawDirectionSymbolFor(QPainter& g, double heading)
{
    const double a = heading * M_PI / 180;
    const int r = myCenterRadius;
    const QPoint centre(truncated(width() / 2 + r * std::sin(a)), truncated(height() / 2 - r * std::cos(a)));
    const int x0 = truncated(12 * std::sin(a)), y0 = truncated(-12 * std::cos(a));
    const int x1 = -(x0 + y0) / 2, y1 = (x0 - y0) / 2;
    tDir = {centre + QPoint(x0, y0), centre + QPoint(x1, y1), centre + QPoint(-y1, x1)};
    g.setBrush(g.pen().color());
    g.drawPolygon(tDir.data(), static_cast<int>(tDir.size()));
}

void TiledMapBrowser::drawOnScreenInformation()
{
    const bool follow = (myState & STATE_FOLLOW) != 0;
    const int targetIndex = follow ? myTrWaypoints.getIndexNext() : myTrWaypoints.getIndexSelected();
    gpsutils::TrackPoint* target = myTrWaypoints.getPointAt(targetIndex);
    if (target == nullptr)
        return;
    gpsutils::TrackPoint* origin = nullptr;
    if (myCurrentPosition)
        origin = &*myCurrentPosition;
    else if (targetIndex > 0 && myTrWaypoints.getSize() > 1)
        origin = myTrWaypoints.getPointAt(targetIndex - 1);

    QString first, second;
    if (origin == nullptr || !(myState & STATE_LOCKWP)) {
        first = QStringLiteral("Lat: ") + text(Converters::ddmmss(target->getLat(), Converters::DDMMSS_LAT))
            + QStringLiteral(" Lon: ") + text(Converters::ddmmss(target->getLon(), Converters::DDMMSS_LON));
        second = QStringLiteral("DT:") + text(Converters::formatDistance(myTrWaypoints.getTotalLength()));
    } else {
        const double heading = origin->headingTo(*target);
        const double d = target->distance(*origin);
        const double dt = myTrWaypoints.getTotalLength() - target->lengthHere + d;
        const double v = (origin->avgSpeed != 0 ? origin->avgSpeed : origin->speed) / Converters::KMH_PER_MPS;
        const double t = v > 0 ? d / v : 0;
        const double tt = v > 0 ? dt / v : 0;
        first = QStringLiteral("D:") + text(Converters::formatDistance(d)) + QStringLiteral(" Hdg:")
            + text(Converters::formatHeading(heading)) + QStringLiteral(" T:") + text(Converters::formatDuration(t));
        second = QStringLiteral("DT:") + text(Converters::formatDistance(dt)) + QStringLiteral(" TT:")
            + text(Converters::formatDuration(tt));
    }
    if (myLPoint != nullptr && myLPoint->text() != first)
        myLPoint->setText(first);
    if (myLTrack != nullptr && myLTrack->text() != second)
        myLTrack->setText(second);
}

// ---- pen and keys

void TiledMapBrowser::actionOnPenClick(QPoint p)
{
    const int w = myTrWaypoints.indexOfClosestPoint(p, MAXDIST, *myMap);
    if (w < 0) {
        if (myState & STATE_LOCKWP)
            return;
        myTrWaypoints.addLast(p, *myMap);
        myIsWaypointsChanged = true;
        redraw(OPT_TRUNCHANGED);
        return;
    }
    myTrWaypoints.setSelectedIndex(w == myTrWaypoints.getIndexSelected() ? -1 : w);
    const QPoint at = myTrWaypoints.getMapPointFromPosition(w, tmpGD, tmpPt, *myMap);
    const QRect square(at.x() - 12, at.y() - 12, 24, 24);
    updateDisplayedImage(&square, OPT_TRUNCHANGED);
}

void TiledMapBrowser::actionOnPenHeld(QPoint p)
{
    const int w = myTrWaypoints.indexOfClosestPoint(p, MAXDIST, *myMap);
    QMenu* menu = nullptr;
    if (w < 0) {
        if (myMenPenHeldNoWP != nullptr) {
            myLastPenHeldPoint = p;
            menu = myMenPenHeldNoWP;
        }
    } else if (myMenPenHeldWP != nullptr) {
        myIdxLastPenHeld = w;
        menu = myMenPenHeldWP;
    }
    if (menu != nullptr)
        menu->popup(mapToGlobal(p));
}

void TiledMapBrowser::penDragged(int dx, int dy)
{
    const QPoint e = myPenPoint;
    const int w = myTrWaypoints.indexOfClosestPoint(e, MAXDIST, *myMap);
    if ((w < 0 && ptDrag.x() < 0) || (myState & STATE_LOCKWP)) {
        moveImage(dx, dy);
        return;
    }
    ptDrag = e;
    if (w >= 0)
        myTrWaypoints.setSelectedIndex(w);
    update(); // the handle follows the pen
}

void TiledMapBrowser::penDragReleased()
{
    if (ptDrag.x() >= 0) {
        ptDrag.setX(-1);
        if (!(myState & STATE_LOCKWP)) {
            myTrWaypoints.movePointAt(myTrWaypoints.getIndexSelected(), myPenPoint, *myMap);
            myIsWaypointsChanged = true;
        }
    }
    // A moved waypoint, or the map where the drag left it.
    redraw(OPT_TRUNCHANGED);
}

void TiledMapBrowser::mousePressEvent(QMouseEvent* event)
{
    myPenPoint = event->position().toPoint();
    AbstractImageDisplay::mousePressEvent(event);
}

void TiledMapBrowser::mouseMoveEvent(QMouseEvent* event)
{
    myPenPoint = event->position().toPoint();
    AbstractImageDisplay::mouseMoveEvent(event);
}

void TiledMapBrowser::mouseReleaseEvent(QMouseEvent* event)
{
    myPenPoint = event->position().toPoint();
    AbstractImageDisplay::mouseReleaseEvent(event);
}

bool TiledMapBrowser::event(QEvent* event)
{
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate || event->type() == QEvent::TouchEnd) {
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (!touch->points().isEmpty())
            myPenPoint = touch->points().first().position().toPoint();
    }
    return AbstractImageDisplay::event(event);
}

void TiledMapBrowser::doublePressEnter()
{
    if (mySwapHandler)
        mySwapHandler();
    redraw(0);
}

void TiledMapBrowser::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (handleNavigationKey(ivu::KeyCodes::fromQtKey(event->key()), typed.isEmpty() ? QChar() : typed.front())) {
        event->accept();
        return;
    }
    AbstractImageDisplay::keyPressEvent(event);
}

bool TiledMapBrowser::handleNavigationKey(int deviceKey, QChar ch)
{
    const QPoint middle(width() / 2, height() / 2);
    if (ch == u'n' || ch == u'N' || ch == u'3') {
        myTrWaypoints.selectNext(1);
    } else if (ch == u'b' || ch == u'B' || ch == u'1') {
        myTrWaypoints.selectNext(-1);
    } else if (deviceKey == ivu::KeyCodes::BACKSPACE || ch == u'2') {
        myTrWaypoints.setSelectedIndex(-1);
    } else if (deviceKey == ivu::KeyCodes::MENU || ch == u's' || ch == u'S' || ch == u'0') {
        const int selected = myTrWaypoints.getIndexSelected();
        actionOnPenHeld(selected >= 0 ? myTrWaypoints.getMapPointFromPosition(selected, tmpGD, tmpPt, *myMap) : middle);
        return true;
    } else if (ch == u'w' || ch == u'W' || ch == u'5') {
        actionOnPenClick(middle);
        return true;
    } else {
        return false;
    }
    redraw(OPT_TRUNCHANGED);
    return true;
}

} // namespace roamtrace::maputils
