#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/io/UnitSystem.h"
#include "roamtrace/gpsutils/model/RouteGuidance.h"
#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/PositionFormatter.h"

#include <QPoint>
#include <QString>

#include <chrono>
#include <optional>

namespace roamtrace::maputils {

class GeoGraphable;
class TiledMap;

// What the navigation view tells about the way ahead, computed without a widget: where the
// receiver was last seen, whether it has reached the next waypoint, the two information lines,
// the guidance line, the status sentence of an empty view and the scale bar. Distances in
// metres, speeds as the receiver gives them (km/h), texts in the units set (metric at first).
//
// It also follows a route (RouteGuidance): a track opened to be followed, drawn as a line of
// its own, or else the line through the waypoints. takeFix is given every fix, whichever panel
// is shown, so that the next waypoint and the place on the route are always the true ones.
class NavigationGuidance {
public:
    // pixels²: within 8 pixels (exclusive) of the position the next waypoint is reached.
    static constexpr int VISITDISTANCESQUARE = 64;
    // m: within this of the position the next waypoint is reached, the view shown or not.
    static constexpr double REACHMETRES = 20.0;

    // The scale bar: its length in view pixels and its label.
    struct ScaleBar {
        int pixels = 0;
        QString label;
    };
    // The texts of the panel's two information lines.
    struct InformationLines {
        QString first;
        QString second;
    };

    // waypoints must outlive the guidance; it is read, never changed.
    explicit NavigationGuidance(MapTrack& waypoints);

    using Clock = std::chrono::steady_clock;

    // The receiver's status at a tracer update. A position is taken only with STATUS_OK; the
    // last one known stays otherwise (the view shows it, as old). True when the status is OK.
    void setUnits(const gpsutils::UnitSystem& units) { myUnits = &units; }
    // Whether the view shows online tiles (see statusSentence).
    void setOnlineTilesShown(bool shown) { isOnlineTilesShown = shown; }
    const gpsutils::UnitSystem& units() const { return *myUnits; }
    // How the target's position is written on the information line.
    void setCoordinateFormat(const gpsutils::CoordinateFormat& format)
    {
        myPositionFormatter = PositionFormatter(format);
    }

    bool setTracerStatus(
        gpsutils::GpsStatus status, const gpsutils::TrackPoint& current, Clock::time_point now = Clock::now());
    gpsutils::GpsStatus gpsStatus() const { return myGPSStatus; }
    bool isPositionKnown() const { return myGPSStatus == gpsutils::GpsStatus::OK && myCurrentPosition.has_value(); }
    const std::optional<gpsutils::TrackPoint>& currentPosition() const { return myCurrentPosition; }
    gpsutils::TrackPoint* currentPositionPoint() { return myCurrentPosition ? &*myCurrentPosition : nullptr; }

    // Every fix, whichever panel is shown: the position taken (as setTracerStatus), the next
    // waypoint reached within REACHMETRES or moved on to a later one that is nearer, and the
    // place on the followed route. True when the alarm is to sound at this fix.
    bool takeFix(gpsutils::GpsStatus status, const gpsutils::TrackPoint& current);

    // A next waypoint the user chose (Set Next), behind the place on the route as well: the
    // rule along the line leaves it until the walker reaches it, or passes it along the route.
    void holdNext(int index)
    {
        myHeldNext = index;
        isBeforeHeld = false;
    }
    int heldNext() const { return myHeldNext; }
    // The next waypoint is reached: the one after it is next. A waypoint the user set as next
    // ends its hold, and the route is taken up again at the point nearest it.
    void visitNext();

    // The followed route: a track of its own (copied; its points are no waypoints), or none
    // to follow the line through the waypoints.
    void followTrack(const gpsutils::TrackRecord& track);
    void followWaypoints();
    // The waypoints changed in order but not in number or length (turned round): the line
    // through them is made anew.
    void remakeWaypointRoute();
    bool isFollowingTrack() const { return myFollowedTrack.getSize() > 1; }
    // The followed track as a line (empty when the waypoints are followed).
    MapTrack& followedTrack() { return myFollowedTrack; }
    gpsutils::RouteGuidance& route() { return myRoute; }
    // The guidance along the followed route at the last fix; none without a route of two
    // points or more, or without a fix on it.
    const gpsutils::RouteGuidance::Guidance* routeGuidance() const;
    // One line on the way along the followed route for a panel without the map: "Off route
    // 120 m · back 045°" while the alarm is raised (alarm), "Arrived at the end of the route",
    // else "To go 4.2 km ▲310 m 1 h 05"; none without a route or a fix placed on it.
    struct RouteStatus {
        QString text;
        bool alarm = false;
    };
    std::optional<RouteStatus> routeStatus() const;
    // Whether the guidance line says that the position is off the route (the alarm raised,
    // the fix current).
    bool isAlarmShown() const
    {
        return isPositionKnown() && routeGuidance() != nullptr &&
            routeGuidance()->state == gpsutils::RouteGuidance::State::OffRoute;
    }
    // A key pressed: the alarm sounding is silenced until the next departure.
    void silenceAlarm() { myRoute.silence(); }

    // Whether the position, at view pixel position of map, lies within 8 pixels of the next
    // waypoint: in view pixels, so that 8 pixels cover more ground zoomed out.
    bool isNextReached(QPoint position, GeoGraphable& map);

    // The target is the next waypoint when following, else the selected one. With a position
    // known and the waypoints locked: distance, heading and times to the target and along the
    // route; otherwise the target's coordinates and the route's length. None without a target
    // (the lines keep their texts).
    std::optional<InformationLines> informationLines(bool follow, bool locked);
    // Why the view shows no map or no current position: the maps folder is missing, holds no
    // map, there has been no GPS position (the view shows the centre of the maps), or the last
    // one is old (the view shows it, and says its age); empty while the fix is current. Online
    // tiles shown are maps enough: then only the position is spoken of.
    QString statusSentence(const TiledMap* map, Clock::time_point now = Clock::now()) const;
    // Whether the status sentence is the old fix's, whose age changes with time alone.
    bool saysFixAge(const TiledMap* map) const { return sentenceKind(map) == Sentence::OldFix; }
    // "45 s", "3 min", "2 h 05": how long ago, for the status sentence.
    static QString ageText(Clock::duration age);
    // The guidance line: the status sentence, else distance, bearing and time to the next
    // waypoint and to the end of the route, or how to add a waypoint.
    QString guidanceLine(const TiledMap* map);
    // The longest round length (1, 2 or 5 times a power of ten, in metres or nautical miles)
    // within a third of a view viewWidth pixels wide; kept until the scale, the width or the
    // units change. No bar (0 pixels) without a finite scale above 0.
    ScaleBar scaleBar(double pixelsPerMetre, int viewWidth);

private:
    enum class Sentence { NoFolder, NoMaps, NoPosition, OldFix, None };
    // Which status sentence applies (statusSentence).
    Sentence sentenceKind(const TiledMap* map) const;
    // The route line anew from the waypoints when they changed (their number or length).
    void syncWaypointRoute();
    void advanceNextWaypoint(gpsutils::TrackPoint& here);

    MapTrack& myWaypoints;
    MapTrack myFollowedTrack;
    gpsutils::RouteGuidance myRoute;
    int myHeldNext = -1; // the next waypoint as the user set it, -1 none
    bool isBeforeHeld = false; // the place on the route has been before it since
    int myRouteWaypoints = -1; // the waypoints the route line was made of: their number
    double myRouteLength = -1.0; // and length, m
    std::optional<gpsutils::TrackPoint> myCurrentPosition;
    Clock::time_point myPositionTime; // when myCurrentPosition was last current
    gpsutils::GpsStatus myGPSStatus = gpsutils::GpsStatus::NOK;
    ScaleBar myScaleBar;
    double myScaleBarScale = 0.0;
    int myScaleBarWidth = 0;
    int myScaleBarUnits = -1;
    const gpsutils::UnitSystem* myUnits = &gpsutils::UnitSystem::metric(); // a row of the static table
    bool isOnlineTilesShown = false;
    PositionFormatter myPositionFormatter{ gpsutils::CoordinateFormat() };
    gpsutils::GeoDirection tmpGD;
    QPoint tmpPt;
};

} // namespace roamtrace::maputils
