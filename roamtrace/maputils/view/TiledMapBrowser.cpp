#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/ui/StatusLine.h"
#include "runtime/KeyCodes.h"
#include "runtime/MemoryLoad.h"
#include "runtime/Screen.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace roamtrace::maputils {

TiledMapBrowser::TiledMapBrowser(const QString& mapDir, QWidget* parent) : AbstractImageDisplay(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    fitWaypointsToFingertip();
    setTiledMapFrom(mapDir);
    connect(&myOverviewStatus, &OverviewBuildStatus::progressed, this, qOverload<>(&QWidget::update));
    // The scans decoded without their pyramid let go, so that they are drawn from it.
    connect(&myOverviewStatus, &OverviewBuildStatus::builtOne, this, [this] {
        if (myMap)
            myMap->free();
        redraw(0);
    });
    myTilesArrived.setSingleShot(true);
    myTilesArrived.setInterval(100);
    connect(&myTilesArrived, &QTimer::timeout, this, [this] { redraw(0); });
    // No fix comes to repaint an old fix's age (the receiver is silent, a replay has ended):
    // the view repaints itself while it says one.
    myFixAgeTicks.setInterval(1000);
    connect(&myFixAgeTicks, &QTimer::timeout, this, [this] {
        if (isVisible())
            update();
        else
            myFixAgeTicks.stop(); // the next paint starts it again
    });
}

void TiledMapBrowser::fitWaypointsToFingertip()
{
    // The waypoints are what the pen taps and drags: each drawn a fingertip across on this
    // view's screen, and under the pen within its ring (the ring's pen included).
    const int fingertip = ivu::Screen::touchTargetPixels(screen());
    myTrWaypoints.track().setMarkerSize(fingertip);
    myPenMode.setReach(fingertip / 2 + 2);
}

TiledMapBrowser::~TiledMapBrowser()
{
    myRenderer.setOnlineTiles(nullptr);
}

void TiledMapBrowser::setOnlineTiles(std::unique_ptr<OnlineTileLayer> layer)
{
    myRenderer.setOnlineTiles(layer.get());
    myOnline = std::move(layer);
    myGuidance.setOnlineTilesShown(myOnline != nullptr);
    if (myOnline && myMap && myMap->mapCount() == 0 && !isCentredOnce) {
        // No map places the view: the last position known, else the route's start, until a
        // fix comes.
        gpsutils::TrackPoint* start = myGuidance.currentPositionPoint();
        if (!start && myTrWaypoints.getSize() > 0)
            start = myTrWaypoints.getPointAt(0);
        if (start)
            static_cast<void>(centreWithoutMaps(*start)); // a start with no place leaves the view as it is
    }
    if (myOnline) {
        connect(myOnline.get(), &OnlineTileLayer::tilesArrived, this, [this] {
            if (!myTilesArrived.isActive())
                myTilesArrived.start();
        });
    }
    redraw(0);
}

void TiledMapBrowser::setTiledMapFrom(const QString& dir)
{
    if (myMap)
        reAllocateImages(0, 0);
    myMap = std::make_unique<TiledMap>(dir);
    myRenderer.setMap(myMap.get());
    isCentredOnce = false;
}

void TiledMapBrowser::replaceTiledMap(std::unique_ptr<TiledMap> map)
{
    if (!map)
        return;
    if (myMap) {
        map->gpCenter = myMap->gpCenter;
        map->setScale(myMap->dScPixelOnMeters);
        myMap->free();
    }
    const bool hadMaps = myMap && myMap->mapCount() > 0;
    myMap = std::move(map);
    myRenderer.setMap(myMap.get());
    // A first map in an empty folder is centred on, as at the start.
    if (!hadMaps)
        isCentredOnce = false;
    redraw(0);
}

bool TiledMapBrowser::centreWithoutMaps(gpsutils::TrackPoint& at)
{
    // A status can come before its point has a place.
    if (!at.hasLatLon() && !at.hasCartesian())
        return false;
    // The set's plane is laid at the place itself: far from its point of contact a tangent
    // plane bends the tiles drawn through it out of shape.
    myMap->setMapCenter(MapReferencePoint(at.getLat(), at.getLon(), width() / 2, height() / 2));
    return true;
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

// ---- scales

void TiledMapBrowser::reScaleOne()
{
    myMap->setScale(myMap->findCenterCloserScale());
    redraw(0);
}

void TiledMapBrowser::reScaleMin()
{
    myMap->setScale(myMap->findCenterMinScale());
    redraw(0);
}

void TiledMapBrowser::reScaleMax()
{
    myMap->setScale(myMap->findCenterMaxScale());
    redraw(0);
}

void TiledMapBrowser::rescaleImage(double f)
{
    if (myMap)
        myMap->rescale(f);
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
    if (!myGuidance.setTracerStatus(tracer.getGPSStatus(), tracer.current()))
        return false;
    if (myMap->mapCount() == 0 && !isCentredOnce) {
        isCentredOnce = centreWithoutMaps(*myGuidance.currentPositionPoint());
        return isCentredOnce;
    }
    const QPoint p = myMap->getMapPointFromPosition(*myGuidance.currentPositionPoint(), tmpGD, tmpPt);
    // A position far off the set lies billions of pixels away: worked out in 64 bits, and an
    // offset beyond what a pixel coordinate holds is held at its end.
    const auto toOffset = [](qint64 v) {
        return static_cast<int>(
            std::clamp<qint64>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };
    const int dx = toOffset(qint64{ width() / 2 } - p.x());
    const int dy = toOffset(qint64{ height() / 2 } - p.y());
    // The first position on a map set is brought to the middle, in either mode.
    const auto squared = [](qint64 v) { return v * v; };
    const bool outside = squared(dx) + squared(dy) > squared(myCenterRadius);
    if ((!isCentredOnce && (dx != 0 || dy != 0)) || ((myState & STATE_FOLLOW) && outside)) {
        isCentredOnce = true;
        iOX = dx;
        iOY = dy;
        return true;
    }
    isCentredOnce = true;
    if (myGuidance.isNextReached(p, *myMap)) {
        myGuidance.visitNext();
        return true;
    }
    return false;
}

// ---- drawing

void TiledMapBrowser::updateDisplayedImage(const QRect* r, int)
{
    const QRect d(0, 0, width(), height());
    if (d.width() == 0 || d.height() == 0 || !myMap)
        return;
    if (dispImage.isNull() || dispImage.deviceIndependentSize().toSize() != d.size() ||
        dispImage.devicePixelRatio() != devicePixelRatioF()) {
        reAllocateImages(d.width(), d.height());
        fitWaypointsToFingertip(); // a new pixel ratio: most likely a new screen
        myCenterRadius = std::min(d.width(), d.height()) * 2 / 6;
        myRenderer.setViewSize(d.size()); // the map set's centre pixel in the middle
    }
    // A position that came before the view had its size, or through the guidance alone.
    if (myMap->mapCount() == 0 && !isCentredOnce && myGuidance.currentPositionPoint())
        isCentredOnce = centreWithoutMaps(*myGuidance.currentPositionPoint());
    if (iOX != 0 || iOY != 0) {
        myRenderer.pan(QPoint(iOX, iOY));
        iOX = 0;
        iOY = 0;
    }
    if (ivu::MemoryLoad::percent() > MEMORYTHRESHOLD)
        myMap->releaseUnusedMaps();
    drawOffScreen(r);
    myBeyondMaps = beyondTheMaps(d);
    ++myRebuilds;
    // Before the paint, so that the panel lays out a guidance line of several lines at once.
    drawGuidance();
    update();
}

void TiledMapBrowser::drawOffScreen(const QRect* r)
{
    const QRect d(0, 0, width(), height());
    QPainter g(&dispImage);
    // Zoomed past a map's own scale its pixels are interpolated, centred on their positions.
    g.setRenderHint(QPainter::SmoothPixmapTransform, true);
    myRenderer.setBackground(palette().color(backgroundRole()));
    myRenderer.setTracks((myState & STATE_DISPLAYTR) ? myTrCurrent.get() : nullptr,
        (myState & STATE_DISPLAYWP) ? &myTrWaypoints.track() : nullptr);
    myRenderer.render(g, d);
    // The followed route as a line of its own, under the position.
    if (myGuidance.isFollowingTrack())
        myGuidance.followedTrack().drawIn(g, d, *myMap);
    if (r != nullptr) {
        // The area once more on top: maps, then waypoints, then the track.
        g.setClipRect(*r);
        myMap->drawIn(g, *r, palette().color(backgroundRole()));
        if (myState & STATE_DISPLAYWP)
            myTrWaypoints.track().drawIn(g, *r, *myMap);
        if ((myState & STATE_DISPLAYTR) && myTrCurrent)
            myTrCurrent->drawIn(g, *r, *myMap);
    }
    g.end();
    // The map set lets go of the images no longer on screen.
    myRenderer.finishFrame();
    if (myImageProblemHandler) {
        for (int k = 0; k < myMap->mapCount(); ++k) {
            const CalibratedMap& m = myMap->mapAt(k);
            const QString problem =
                m.imageProblem() ? QString::fromStdString(m.imageProblem()->text()) : m.imageDamageText();
            if (!problem.isEmpty() && !myReportedImageProblems.contains(problem)) {
                myReportedImageProblems.insert(problem);
                myImageProblemHandler(problem);
            }
        }
    }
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
    if (myPenMode.isDraggingWaypoint())
        myTrWaypoints.track().drawHandle(g, myPenMode.dragHandle().x(), myPenMode.dragHandle().y());
    drawEdgeArrow(g);
    drawScaleBar(g);
    if (myOnline)
        myOnline->drawAttribution(g, rect());
    drawStatusSentence(g);
    myOverviewStatus.watch();
    myOverviewStatus.draw(g, rect());
    drawOnScreenInformation();
    drawGuidance();
    if (myGuidance.saysFixAge(myMap.get()) != myFixAgeTicks.isActive()) {
        if (myFixAgeTicks.isActive())
            myFixAgeTicks.stop();
        else
            myFixAgeTicks.start();
    }
}

void TiledMapBrowser::drawMyPosition(QPainter& g)
{
    std::optional<QPoint> at;
    double heading = 0;
    // The last position known, current or old (drawn in the colours of the status): where the
    // status sentence says the view shows it.
    if (gpsutils::TrackPoint* last = myGuidance.currentPositionPoint()) {
        gpsutils::TrackPoint& here = *last;
        at = viewPixelOf(here);
        heading = here.avgHeading;
    }
    myOverlay.drawMyPosition(
        g, size(), myGuidance.gpsStatus(), at ? &*at : nullptr, heading, (myState & STATE_FOLLOW) ? myCenterRadius : 0);
}

void TiledMapBrowser::drawOnScreenInformation()
{
    const std::optional<NavigationGuidance::InformationLines> lines =
        myGuidance.informationLines((myState & STATE_FOLLOW) != 0, isWPLocked());
    if (!lines)
        return;
    if (myLPoint != nullptr && myLPoint->text() != lines->first)
        myLPoint->setText(lines->first);
    if (myLTrack != nullptr && myLTrack->text() != lines->second)
        myLTrack->setText(lines->second);
}

QString TiledMapBrowser::guidanceText() const
{
    return myLGuide ? myLGuide->text() : QString();
}

void TiledMapBrowser::drawGuidance()
{
    if (myLGuide == nullptr)
        return;
    const QString line = myNotice.isEmpty() ? myGuidance.guidanceLine(myMap.get()) : myNotice;
    if (myLGuide->text() != line)
        myLGuide->setText(line);
    StatusLine::showAlarm(*myLGuide, myNotice.isEmpty() && myGuidance.isAlarmShown());
}

void TiledMapBrowser::setNotice(const QString& text)
{
    myNotice = text;
    drawGuidance();
    update();
}

void TiledMapBrowser::drawScaleBar(QPainter& g)
{
    if (myMap && myMap->mapCount() > 0)
        myOverlay.drawScaleBar(g, size(), scaleBar());
}

void TiledMapBrowser::drawEdgeArrow(QPainter& g)
{
    gpsutils::TrackPoint* next = myTrWaypoints.getNext();
    if (next == nullptr || !(myState & STATE_DISPLAYWP) || !myMap || myMap->mapCount() == 0)
        return;
    const QPoint q = viewPixelOf(*next);
    if (!rect().contains(q))
        myOverlay.drawEdgeArrow(g, rect(), q);
}

void TiledMapBrowser::drawStatusSentence(QPainter& g)
{
    // With maps, the guidance line says the rest; a view blank for its scale says why.
    const bool withMaps = myMap && myMap->mapCount() > 0;
    const QString sentence = withMaps ? myBeyondMaps : statusSentence();
    // A sentence too long for a low view is cut with an ellipsis: the whole of it is the
    // view's tool tip.
    const bool whole = myOverlay.drawStatusSentence(g, rect(), sentence);
    const QString tip = whole ? QString() : sentence;
    if (toolTip() != tip)
        setToolTip(tip);
}

QString TiledMapBrowser::beyondTheMaps(const QRect& view)
{
    if (!myMap || myMap->mapCount() == 0 || !myMap->findVisibleTiles(view, TiledMap::DEFSCALERANGE).empty())
        return {};
    // Maps cover the view, none at a scale near enough to be drawn: all finer, or all coarser.
    const std::vector<CalibratedMap*>& covering = myMap->findVisibleTiles(view, -1.0);
    if (covering.empty())
        return {};
    const bool allFiner = std::all_of(covering.begin(), covering.end(),
        [this](const CalibratedMap* m) { return m->dScPixelOnMeters > myMap->dScPixelOnMeters; });
    return allFiner ? QStringLiteral("Zoomed out beyond the maps") : QStringLiteral("Zoomed in beyond the maps");
}

// ---- pen and keys

void TiledMapBrowser::addWaypointAtCentre()
{
    actionOnPenClick(QPoint(width() / 2, height() / 2));
}

void TiledMapBrowser::reCenterOnPenHeldPoint()
{
    iOX = width() / 2 - myPenMode.heldPoint().x();
    iOY = height() / 2 - myPenMode.heldPoint().y();
    redraw(0);
}

bool TiledMapBrowser::centreOn(double latDeg, double lonDeg)
{
    if (!myMap)
        return false;
    // The bounds a drag keeps to; a set without maps has the whole earth.
    const double middle = (myMap->myMinLon + myMap->myMaxLon) / 2.0;
    const double lon = middle + std::remainder(lonDeg - middle, 360.0);
    if (latDeg < myMap->myMinLat || latDeg > myMap->myMaxLat || lon < myMap->myMinLon || lon > myMap->myMaxLon)
        return false;
    if (myState & STATE_FOLLOW) {
        if (myFollowEndedHandler)
            myFollowEndedHandler();
        else
            myState &= ~STATE_FOLLOW;
    }
    gpsutils::MapReferencePoint centre(latDeg, lonDeg, width() / 2, height() / 2);
    myMap->setMapCenter(centre);
    iOX = 0;
    iOY = 0;
    redraw(0);
    return true;
}

void TiledMapBrowser::actionOnPenClick(QPoint p)
{
    const NavigationPenMode::Outcome tapped = myPenMode.tap(p, *myMap);
    if (tapped.response == NavigationPenMode::Response::REDRAW)
        redraw(OPT_TRUNCHANGED);
    else if (tapped.response == NavigationPenMode::Response::REDRAW_AREA)
        updateDisplayedImage(&tapped.area, OPT_TRUNCHANGED);
}

void TiledMapBrowser::actionOnPenHeld(QPoint p)
{
    const NavigationPenMode::Response held =
        myPenMode.hold(p, *myMap, myMenPenHeldWP != nullptr, myMenPenHeldNoWP != nullptr).response;
    QMenu* menu = held == NavigationPenMode::Response::MENU_ON_WAYPOINT ? myMenPenHeldWP
        : held == NavigationPenMode::Response::MENU_ON_MAP              ? myMenPenHeldNoWP
                                                                        : nullptr;
    if (menu != nullptr)
        menu->popup(mapToGlobal(p));
}

void TiledMapBrowser::penDragged(int dx, int dy)
{
    if (myPenMode.drag(myPenPoint, QPoint(iOX, iOY), *myMap).response == NavigationPenMode::Response::PAN) {
        // A map moved by hand would snap back at the next fix: the drag ends follow mode.
        if (myState & STATE_FOLLOW) {
            if (myFollowEndedHandler)
                myFollowEndedHandler();
            else
                myState &= ~STATE_FOLLOW;
        }
        moveImage(dx, dy);
    } else
        update(); // the handle follows the pen
}

void TiledMapBrowser::penDragReleased()
{
    static_cast<void>(myPenMode.release(myPenPoint, QPoint(iOX, iOY), *myMap)); // always a redraw
    redraw(OPT_TRUNCHANGED);
}

void TiledMapBrowser::mousePressEvent(QMouseEvent* event)
{
    myPenPoint = event->position().toPoint();
    myPenMode.press(myPenPoint);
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
    if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate ||
        event->type() == QEvent::TouchEnd) {
        const auto* touch = static_cast<QTouchEvent*>(event);
        if (!touch->points().isEmpty())
            myPenPoint = touch->points().first().position().toPoint();
        if (event->type() == QEvent::TouchBegin)
            myPenMode.press(myPenPoint);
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
    // Any key silences the off-route alarm sounding, and still does what it does.
    myGuidance.silenceAlarm();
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
        myTrWaypoints.setSelectedWaypoint(-1);
    } else if (deviceKey == ivu::KeyCodes::MENU || ch == u's' || ch == u'S' || ch == u'0') {
        const int selected = myTrWaypoints.getSelectedWaypoint();
        actionOnPenHeld(selected >= 0 ? myTrWaypoints.getMapPointFromPosition(selected, tmpGD, tmpPt, *myMap) : middle);
        return true;
    } else if (ch == u'w' || ch == u'W' || ch == u'5') {
        addWaypointAtCentre();
        return true;
    } else {
        return false;
    }
    redraw(OPT_TRUNCHANGED);
    return true;
}

} // namespace roamtrace::maputils
