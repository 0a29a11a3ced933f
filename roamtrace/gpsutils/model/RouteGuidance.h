#pragma once

#include "roamtrace/gpsutils/model/OffRouteAlarm.h"
#include "roamtrace/gpsutils/model/RouteLine.h"

#include <cstddef>
#include <limits>

namespace roamtrace::gpsutils {

class MeasuredPoint;

// Guidance along a followed route (a track, or the line through a list of waypoints), fix by
// fix: where on the route the position is, how far and how much climb and descent remain, the
// time to go at the recent moving speed, the distance from the route and the bearing back to
// its nearest point, the off-route alarm (OffRouteAlarm) and the arrival at its end.
//
// The position along the route is found from the last one: near the position, the segments
// a little behind and ahead of it are taken first, so that a route crossing or touching
// itself (a loop, an out-and-back) is followed where the walker is; when none of them is near,
// the nearest segment further on is taken, so that a detour that rejoins the route is placed
// where it rejoins, never back at the start of a loop. Only the grid cells near the position
// are looked at (RouteLine): the work per fix does not grow with the route's length, and no
// memory is allocated per fix.
class RouteGuidance {
public:
    static constexpr double ARRIVALDISTANCE = 30.0; // m to go at which the end is reached
    static constexpr double BEHIND = 50.0; // m behind the last position still taken as local
    static constexpr double AHEAD = 200.0; // m ahead, plus twice the distance moved
    static constexpr double AHEADCOST = 0.25; // m of cost per m beyond the distance moved
    static constexpr double MINSEARCH = 100.0; // m, the least radius looked at around a fix
    static constexpr double MOVINGSPEED = 1.5; // km/h: slower is standing
    static constexpr double SPEEDTIME = 120.0; // s, how recent the moving speed is
    static constexpr double UNKNOWN = std::numeric_limits<double>::quiet_NaN();

    enum class State { NoRoute, Approaching, OnRoute, OffRoute, Arrived };
    // What changed at a fix, at most one: reached the route the first time, off route (the
    // alarm raised), back on route (the alarm ended), arrived at the end.
    enum class Change { None, OnRoute, OffRoute, BackOnRoute, Arrived };

    struct Guidance {
        State state = State::NoRoute;
        Change change = Change::None;
        bool sound = false; // the alarm sounds at this fix (raised or repeated, not silenced)
        double done = 0.0; // m along the route from its start
        double toGo = 0.0; // m along the route to its end
        double climbToGo = UNKNOWN; // m; UNKNOWN without altitudes on the route
        double descentToGo = UNKNOWN; // m, positive
        double timeToGo = -1.0; // s at the recent moving speed; -1 not known
        double offRoute = 0.0; // m from the nearest point of the route (the cross-track distance)
        double bearingBack = 0.0; // degrees true from the position to that point
        double nearestLat = 0.0, nearestLon = 0.0; // degrees
        double movingSpeed = 0.0; // km/h, recent, while moving
    };

    // The route: build it (RouteLine's clear, append, finish), then restart.
    RouteLine& line() { return myLine; }
    const RouteLine& line() const { return myLine; }
    // Forgets where on the route the position was, the alarm and the arrival.
    void restart();
    // The route the other way round, from where the position is now.
    void reverse();
    // Follows from the route's point nearest the last position (none known: from its start).
    void followFromNearest();

    OffRouteAlarm& alarm() { return myAlarm; }
    void silence() { myAlarm.silence(); }

    // One fix: position in degrees, speed in km/h (-1 not given), HDOP (0 not given), and its
    // time in seconds on any steady clock.
    const Guidance& update(double latDegrees, double lonDegrees, double speedKmh, double hdop, double seconds);
    const Guidance& update(const MeasuredPoint& fix);
    const Guidance& guidance() const { return myGuidance; }
    bool hasFix() const { return myHasFix; }

private:
    void locate(double lat, double lon, double moved);
    void fill(const RouteLine::Match& at);

    RouteLine myLine;
    OffRouteAlarm myAlarm;
    Guidance myGuidance;
    RouteLine::Match myAt; // where on the route the position was last placed
    bool isPlaced = false;
    bool wasOnRoute = false;
    bool myHasFix = false;
    double myLastLat = 0.0, myLastLon = 0.0, myLastSeconds = 0.0;
    double mySpeed = 0.0; // m/s, the recent moving speed
};

} // namespace roamtrace::gpsutils
