#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/gpsutils/recording/XPositionDisplayer.h"
#include "roamtrace/maputils/model/MapPens.h"
#include "roamtrace/maputils/render/MapRenderer.h"
#include "roamtrace/maputils/render/OnlineTileLayer.h"
#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/model/NavigationGuidance.h"
#include "roamtrace/maputils/model/WaypointList.h"
#include "roamtrace/maputils/view/AbstractImageDisplay.h"
#include "roamtrace/maputils/view/NavigationOverlay.h"
#include "roamtrace/maputils/view/NavigationPenMode.h"
#include "roamtrace/maputils/view/OverviewBuildStatus.h"
#include "roamtrace/maputils/view/RouteEditor.h"

#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;

namespace roamtrace::maputils {

// The map view of the Navigate panel: the map set of the maps directory around a centre, with
// the current track and the waypoints over it, and on top, at each paint, the own position and
// heading, the follow circle, a scale bar, an arrow at the edge toward the next waypoint when
// it is off the view, and in words why the view is empty when it is. It follows the position
// (re-centring when the position leaves the circle) or moves freely, and is the tracer's
// displayer.
//
// It shows and takes input; the rest is done by its parts: the waypoints and their rules by
// WaypointList (its file by WaypointFile), the next waypoint reached, the information lines,
// the guidance line, the status sentence and the scale bar by NavigationGuidance, what the pen
// does by NavigationPenMode, the edits the panel asks for by RouteEditor, the overlays by
// NavigationOverlay and the map image by MapRenderer.
//
// The maps, track and waypoints are drawn into one off-screen image of the view's size (at the
// screen's device pixel ratio); a position update that does not move the map only repaints the
// symbols over that image. Tracer updates arrive on the UI thread.
class TiledMapBrowser : public AbstractImageDisplay, public gpsutils::XPositionDisplayer {
    Q_OBJECT
public:
    static constexpr int OPT_WPUNCHANGED = 1;
    static constexpr int OPT_TRUNCHANGED = 2;
    static constexpr int VISITDISTANCESQUARE = NavigationGuidance::VISITDISTANCESQUARE;
    static constexpr const std::array<int, 8>& tXPt = NavigationOverlay::tXPt;
    static constexpr const std::array<int, 8>& tYPt = NavigationOverlay::tYPt;

    static constexpr int STATE_FOLLOW = 1;
    static constexpr int STATE_DISPLAYTR = 2;
    static constexpr int STATE_DISPLAYWP = 4;
    static constexpr int STATE_ACTIVE = 8;
    static constexpr int STATE_INFO = 16;
    static constexpr int STATE_LOCKWP = 32;
    static constexpr int INITIAL_STATE = 23;

    // The pens of the map's overlays, defined once in MapPens.
    static inline const QPen& PENVISITEDWP = MapPens::PENVISITEDWP;
    static inline const QPen& PENNONVISITEDWP = MapPens::PENNONVISITEDWP;
    static inline const QPen& PENTRACK = MapPens::PENTRACK;
    static inline const QPen& PENPOSITION = MapPens::PENPOSITION;
    // The circle around the position, in the colour of the receiver's state.
    static inline const QPen& NORMALPEN = NavigationOverlay::NORMALPEN;
    static inline const QPen& LOSTPEN = NavigationOverlay::LOSTPEN;
    static inline const QPen& DISCONNECTPEN = NavigationOverlay::DISCONNECTPEN;

    // Per cent of memory in use above which the map set lets go of the maps it is not showing.
    const int MEMORYTHRESHOLD = 80;

    explicit TiledMapBrowser(const QString& mapDir, QWidget* parent = nullptr);
    ~TiledMapBrowser() override;

    // Set-up.
    void setTiledMapFrom(const QString& dir);
    // Takes a map set read anew from the same folder, keeping the position shown and the scale.
    void replaceTiledMap(std::unique_ptr<TiledMap> map);
    void reAllocateImages(int width, int height);
    void setDisplays(QLabel* point, QLabel* track);
    // The guidance line: distance, bearing and time to the next waypoint and to the end of the
    // route, or in words why there is none.
    void setGuidanceDisplay(QLabel* guidance) { myLGuide = guidance; }
    void setPenHeldMenus(QMenu* onWaypoint, QMenu* onNoWaypoint);
    // Who is told, once per map, of an image that could not be decoded or is damaged (the
    // text names the file; it is on stderr already).
    void setImageProblemHandler(std::function<void(const QString&)> handler)
    {
        myImageProblemHandler = std::move(handler);
    }
    // What a double Enter press does (the panel's follow/free item).
    void setSwapStateHandler(std::function<void()> handler) { mySwapHandler = std::move(handler); }
    // Who is told when a drag of the map ends follow mode (the panel turns its item and says
    // so); without one the view leaves follow mode by itself.
    void setFollowEndedHandler(std::function<void()> handler) { myFollowEndedHandler = std::move(handler); }
    // A notice the guidance line shows in place of the guidance until it is cleared (empty)
    // or follow mode is turned on again.
    void setNotice(const QString& text);
    // "Zoomed out beyond the maps" (or in) when maps cover the view but none at a scale that
    // is drawn; empty otherwise. As the last rebuild left it.
    const QString& beyondMapsText() const { return myBeyondMaps; }
    const QString& notice() const { return myNotice; }
    bool isActive() override { return (myState & STATE_ACTIVE) != 0; }
    void setActive(bool active);
    // Online tiles alone or under the maps, their attribution in the corner; null for none.
    void setOnlineTiles(std::unique_ptr<OnlineTileLayer> layer);
    OnlineTileLayer* onlineTiles() const { return myOnline.get(); }
    MapTrack* getMyTrCurrent() { return myTrCurrent.get(); }
    TiledMap* getMap() { return myMap.get(); }

    // Waypoints: the list's operations (WaypointList), then the view drawn anew.
    int getNextWaypoint() const { return myTrWaypoints.getNextWaypoint(); }
    void setNextWaypoint(int index) { myTrWaypoints.setNextWaypoint(index); }
    int getSelectedWaypoint() const { return myTrWaypoints.getSelectedWaypoint(); }
    void setSelectedWaypoint(int index) { myTrWaypoints.setSelectedWaypoint(index); }
    void setWPLocked(bool locked) { myTrWaypoints.setWPLocked(locked); }
    bool isWPLocked() const { return myTrWaypoints.isLocked(); }
    // Edits of the waypoints and the followed route, and their files, the view drawn anew after.
    RouteEditor& editor() { return myEditor; }
    // The point of the last hold on free map brought to the middle of the view.
    void reCenterOnPenHeldPoint();

    // Appends a waypoint at the middle of the view, or selects the one there (the "w" key).
    void addWaypointAtCentre();
    // Pixels from a waypoint within which the pen is on it: half a fingertip on this screen.
    int waypointReach() const { return myPenMode.reach(); }
    // How often an old fix's age is said anew (a second; shorter in tests).
    void setFixAgePeriod(int ms) { myFixAgeTicks.setInterval(ms); }
    bool isFixAgeTicking() const { return myFixAgeTicks.isActive(); }
    // A typed position (WGS 84, degrees) brought to the middle of the view, which stops
    // following the position as a drag does; false (nothing moved) when it lies outside the
    // bounds of the maps, which the map is never moved beyond.
    [[nodiscard]] bool centreOn(double latDeg, double lonDeg);

    // Why the view shows no map or no position, or empty (see NavigationGuidance).
    QString statusSentence() const { return myGuidance.statusSentence(myMap.get()); }
    // The guidance line's text as the last paint left it.
    QString guidanceText() const;
    // The status line over the map while a big scan's overview is built; empty otherwise.
    QString overviewBuildText() const { return myOverviewStatus.text(); }
    // The scale bar: its length in pixels and its label, in the units of the settings.
    using ScaleBar = NavigationGuidance::ScaleBar;
    // The units of the scale bar, the information lines and the guidance line.
    void setUnits(const gpsutils::UnitSystem& units)
    {
        myGuidance.setUnits(units);
        update();
    }
    void setCoordinateFormat(const gpsutils::CoordinateFormat& format)
    {
        myGuidance.setCoordinateFormat(format);
        update();
    }
    ScaleBar scaleBar() { return myGuidance.scaleBar(myMap ? myMap->dScPixelOnMeters : 0.0, width()); }

    // Scales: the closer, most detailed and least detailed map's scale at the centre.
    void reScaleOne();
    void reScaleMin();
    void reScaleMax();

    // Tracer updates.
    void listenerUpdated(int bits, gpsutils::PositionTracer& tracer) override;
    void setCurrentTrack(gpsutils::TrackRecord& track) override;
    bool updateTracerStatus(gpsutils::PositionTracer& tracer);
    void updateTrackData(gpsutils::PositionTracer&) { }

    // Image display.
    void updateDisplayedImage(const QRect* r, int opt) override;
    void rescaleImage(double f) override;
    void resizeTo(int width, int height);

    // The off-screen image as last built, and how many rebuilds there were (tests, benchmarks).
    const QImage& offScreenImage() const { return dispImage; }
    int rebuildCount() const { return myRebuilds; }
    gpsutils::GpsStatus gpsStatus() const { return myGuidance.gpsStatus(); }
    const std::optional<gpsutils::TrackPoint>& currentPosition() const { return myGuidance.currentPosition(); }
    int centerRadius() const { return myCenterRadius; }
    // The view pixel of a position on the map set (the drag in progress included).
    QPoint viewPixelOf(gpsutils::GeoPoint& position);

    // The STATE_ bits: following, what is shown, the waypoints locked (the lock is the
    // list's own, restored as stored).
    int state() const { return myState | (isWPLocked() ? STATE_LOCKWP : 0); }
    void setState(int state)
    {
        myState = state & ~STATE_LOCKWP;
        if (state & STATE_FOLLOW)
            myNotice.clear();
        myTrWaypoints.restoreLocked((state & STATE_LOCKWP) != 0);
    }
    WaypointList& waypoints() { return myTrWaypoints; }
    // The guidance: the next waypoint, the followed route and its alarm (fed by GuidanceFeed).
    NavigationGuidance& guidance() { return myGuidance; }
    const WaypointList& waypoints() const { return myTrWaypoints; }
    // Whether the waypoints changed since they were loaded or saved.
    bool waypointsChanged() const { return myTrWaypoints.isWaypointsChanged(); }
    void setWaypointsChanged(bool changed) { myTrWaypoints.setWaypointsChanged(changed); }

    // The keys of the map (letters, digits, Menu, Backspace) as a press of them does; false
    // for other keys.
    bool handleNavigationKey(int deviceKey, QChar ch);

protected:
    void actionOnPenClick(QPoint p) override;
    void actionOnPenHeld(QPoint p) override;
    void doublePressEnter() override;
    void doPaint(QPainter& g) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // With no calibrated map, the view's plane is laid at a place shown in the middle; false
    // for a point with no place.
    [[nodiscard]] bool centreWithoutMaps(gpsutils::TrackPoint& at);
    int myState = INITIAL_STATE; // but STATE_LOCKWP, which the list keeps
    WaypointList myTrWaypoints;
    NavigationGuidance myGuidance{ myTrWaypoints.track() };

    // The waypoints drawn and hit at a fingertip's size on the view's screen.
    void fitWaypointsToFingertip();
    void drawMyPosition(QPainter& g);
    void drawOnScreenInformation();
    void drawGuidance();
    void drawScaleBar(QPainter& g);
    // An arrow inside the view's edge pointing to the next waypoint when it is off the view.
    void drawEdgeArrow(QPainter& g);
    // The status sentence over a view without maps.
    void drawStatusSentence(QPainter& g);
    QString beyondTheMaps(const QRect& view);
    // The view drawn anew into the off-screen image: maps, track, waypoints; r drawn again.
    void drawOffScreen(const QRect* r);
    void redraw(int opt) { updateDisplayedImage(nullptr, opt); }
    // A pen drag moves the map, or the waypoint it started on; its release ends either.
    void penDragged(int dx, int dy) override;
    void penDragReleased() override;

    std::unique_ptr<TiledMap> myMap;
    std::unique_ptr<OnlineTileLayer> myOnline;
    QTimer myTilesArrived; // one rebuild for the tiles of a burst
    QTimer myFixAgeTicks; // runs only while the guidance says an old fix's age: its repaints
    MapRenderer myRenderer;
    QPoint myPenPoint; // where the pen is, or was lifted
    // What a tap, a drag and a hold do to the waypoints or the map.
    NavigationPenMode myPenMode{ myTrWaypoints };
    RouteEditor myEditor{ myTrWaypoints, myGuidance, myPenMode, [this] { redraw(OPT_TRUNCHANGED); },
        [this] { update(); } };
    QMenu* myMenPenHeldWP = nullptr;
    QMenu* myMenPenHeldNoWP = nullptr;
    std::function<void()> mySwapHandler;
    std::function<void()> myFollowEndedHandler;
    QString myNotice;
    QString myBeyondMaps; // why the view is blank at its scale, or empty
    std::function<void(const QString&)> myImageProblemHandler;
    QSet<QString> myReportedImageProblems;
    int myCenterRadius = 0;
    std::unique_ptr<MapTrack> myTrCurrent;
    QLabel* myLPoint = nullptr;
    QLabel* myLTrack = nullptr;
    QLabel* myLGuide = nullptr;
    bool isCentredOnce = false; // the first position of a map set centres the view
    int myRebuilds = 0;
    OverviewBuildStatus myOverviewStatus;

    NavigationOverlay myOverlay;

    // Scratch, so that painting allocates nothing per point or per paint.
    QPoint tmpPt;
    gpsutils::GeoDirection tmpGD;
};

} // namespace roamtrace::maputils
