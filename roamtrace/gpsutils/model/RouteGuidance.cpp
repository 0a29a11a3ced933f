#include "roamtrace/gpsutils/model/RouteGuidance.h"

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/io/Converters.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace roamtrace::gpsutils {

void RouteGuidance::restart()
{
    myAlarm.reset();
    myAt = RouteLine::Match();
    isPlaced = false;
    wasOnRoute = false;
    myGuidance = Guidance();
    myGuidance.state = myLine.size() < 2 ? State::NoRoute : State::Approaching;
}

void RouteGuidance::reverse()
{
    myLine.reverse();
    restart();
    if (myHasFix)
        followFromNearest();
}

void RouteGuidance::followFromNearest()
{
    const bool wasRaised = myAlarm.isRaised();
    restart();
    if (myLine.size() < 2)
        return;
    if (!myHasFix) {
        myAt.segment = 0;
        myAt.fraction = 0.0;
        myAt.along = 0.0;
        myAt.distance = 0.0;
    } else {
        myAt = myLine.nearest(myLastLat, myLastLon);
    }
    isPlaced = true;
    // Already on the route, the next fix does not announce it again.
    wasOnRoute = myHasFix && !wasRaised && myAt.distance <= myAlarm.distance();
    fill(myAt);
    myGuidance.state = wasOnRoute ? State::OnRoute : State::Approaching;
}

const RouteGuidance::Guidance& RouteGuidance::update(const MeasuredPoint& fix)
{
    const double seconds = std::chrono::duration<double>(fix.measureTime.time_since_epoch()).count();
    return update(fix.lat, fix.lon, fix.speed, fix.hDOP, seconds);
}

const RouteGuidance::Guidance& RouteGuidance::update(
    double lat, double lon, double speedKmh, double hdop, double seconds)
{
    myGuidance.change = RouteGuidance::Change::None;
    myGuidance.sound = false;
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return myGuidance;
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    double moved = 0.0;
    if (myHasFix) {
        g.Inverse(myLastLat, myLastLon, lat, lon, moved);
        // The recent moving speed: standing adds nothing, so that times to go do not grow.
        const double dt = seconds - myLastSeconds;
        if (dt > 0 && dt < 600) {
            const double v = speedKmh >= 0 ? speedKmh / Converters::KMH_PER_MPS : moved / dt;
            if (v * Converters::KMH_PER_MPS >= MOVINGSPEED)
                mySpeed = mySpeed > 0 ? mySpeed + (v - mySpeed) * std::min(1.0, dt / SPEEDTIME) : v;
        }
    }
    myHasFix = true;
    myLastLat = lat;
    myLastLon = lon;
    myLastSeconds = seconds;
    myGuidance.movingSpeed = mySpeed * Converters::KMH_PER_MPS;
    if (myLine.size() < 2) {
        myGuidance.state = State::NoRoute;
        return myGuidance;
    }
    if (myGuidance.state == State::NoRoute)
        myGuidance.state = State::Approaching;

    locate(lat, lon, moved);
    double azi1 = 0, azi2 = 0, s12 = 0;
    g.Inverse(lat, lon, myGuidance.nearestLat, myGuidance.nearestLon, s12, azi1, azi2);
    myGuidance.bearingBack = azi1 < 0 ? azi1 + 360.0 : azi1;

    switch (myAlarm.update(myGuidance.offRoute, hdop, seconds)) {
    case OffRouteAlarm::Change::Raised:
        myGuidance.change = Change::OffRoute;
        myGuidance.sound = true;
        break;
    case OffRouteAlarm::Change::Repeated:
        myGuidance.sound = true;
        break;
    case OffRouteAlarm::Change::Ended:
        myGuidance.change = Change::BackOnRoute;
        break;
    case OffRouteAlarm::Change::None:
        break;
    }
    const bool near = myGuidance.offRoute <= myAlarm.distance();
    if (myGuidance.state == State::Arrived) {
        // said once; the figures go on
    } else if (myAlarm.isRaised()) {
        myGuidance.state = State::OffRoute;
    } else if (!wasOnRoute && near) {
        wasOnRoute = true;
        myGuidance.state = State::OnRoute;
        if (myGuidance.change == Change::None)
            myGuidance.change = Change::OnRoute;
    } else if (wasOnRoute && myGuidance.change == Change::None && near && myGuidance.toGo <= ARRIVALDISTANCE) {
        myGuidance.state = State::Arrived;
        myGuidance.change = Change::Arrived;
    } else if (wasOnRoute) {
        myGuidance.state = State::OnRoute;
    }
    myGuidance.timeToGo = mySpeed > 0 ? myGuidance.toGo / mySpeed : -1.0;
    return myGuidance;
}

void RouteGuidance::locate(double lat, double lon, double moved)
{
    const double radius = std::max(MINSEARCH, 2 * myAlarm.distance());
    RouteLine::Match nearestAll, local, further;
    double localCost = std::numeric_limits<double>::infinity();
    const double from = myAt.along - BEHIND, to = myAt.along + AHEAD + 2 * moved;
    myLine.forSegmentsNear(lat, lon, radius, [&](const RouteLine::Match& m) {
        if (m.distance < nearestAll.distance)
            nearestAll = m;
        if (!isPlaced || m.distance > radius)
            return;
        if (m.along >= from && m.along <= to) {
            // Going back along the route costs as much as being off it, and going on beyond
            // the distance moved a quarter of that, so that where the route passes twice (an
            // out-and-back, a loop) it is followed outward until its turn.
            const double cost = m.distance + std::max(0.0, myAt.along - m.along) +
                AHEADCOST * std::max(0.0, m.along - (myAt.along + moved + 10.0));
            if (cost < localCost) {
                localCost = cost;
                local = m;
            }
        } else if (m.along > to && m.distance < further.distance) {
            further = m;
        }
    });
    if (!nearestAll.found() || nearestAll.distance > radius)
        nearestAll = myLine.nearest(lat, lon);

    if (!isPlaced) {
        if (nearestAll.distance <= radius) {
            // The first place: of the points about as near as the nearest, the earliest, so
            // that a loop is started at its start.
            RouteLine::Match first = nearestAll;
            const double limit = nearestAll.distance + 10.0;
            myLine.forSegmentsNear(lat, lon, radius, [&](const RouteLine::Match& m) {
                if (m.distance <= limit && m.along < first.along)
                    first = m;
            });
            myAt = first;
            isPlaced = true;
        }
        fill(nearestAll.found() && !isPlaced ? nearestAll : myAt);
    } else {
        if (local.found())
            myAt = local;
        else if (further.found())
            myAt = further;
        fill(myAt);
    }
    myGuidance.offRoute = nearestAll.distance;
    myLine.positionOf(nearestAll, myGuidance.nearestLat, myGuidance.nearestLon);
}

void RouteGuidance::fill(const RouteLine::Match& at)
{
    myGuidance.done = at.along;
    myGuidance.toGo = std::max(0.0, myLine.length() - at.along);
    if (myLine.hasAltitudes()) {
        myGuidance.climbToGo = std::max(0.0, myLine.totalClimb() - myLine.climbAt(at.segment, at.fraction));
        myGuidance.descentToGo = std::max(0.0, myLine.totalDescent() - myLine.descentAt(at.segment, at.fraction));
    } else {
        myGuidance.climbToGo = UNKNOWN;
        myGuidance.descentToGo = UNKNOWN;
    }
}

} // namespace roamtrace::gpsutils
