#include "roamtrace/gpsutils/model/TrackStatistics.h"

#include "roamtrace/gpsutils/model/ClimbRule.h"
#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace roamtrace::gpsutils {

namespace {

std::string number(double v, int decimals)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string duration(double seconds)
{
    const auto s = static_cast<long long>(std::llround(seconds));
    char b[64];
    std::snprintf(b, sizeof b, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return b;
}

std::string utc(std::int64_t ms)
{
    const std::chrono::sys_seconds t{ std::chrono::seconds(ms / 1000) };
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{ day };
    const std::chrono::hh_mm_ss hms{ t - day };
    char b[64];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u %02lld:%02lld:%02lld UTC", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
        static_cast<long long>(hms.hours().count()), static_cast<long long>(hms.minutes().count()),
        static_cast<long long>(hms.seconds().count()));
    return b;
}

void describe(std::string& out, const TrackStatistics::Summary& s, const std::string& title, const UnitSystem& u)
{
    out += title + ": " + std::to_string(s.points) + (s.points == 1 ? " point" : " points");
    if (s.hasTime) {
        out += ", from " + utc(s.startMs);
    }
    out += "\n";
    const auto row = [&](const char* label, const std::string& value) {
        char b[160];
        std::snprintf(b, sizeof b, "  %-22s %s\n", label, value.c_str());
        out += b;
    };
    const std::string unknown = "not known";
    row("Total time", s.hasTime ? duration(s.totalTime) : unknown);
    row("Moving time", s.hasTime ? duration(s.movingTime) : unknown);
    const std::string km = " " + std::string(u.distanceUnit);
    const std::string kmh = " " + std::string(u.speedUnit);
    const std::string m = " " + std::string(u.heightUnit);
    row("Distance", number(u.distance(s.distance), 3) + km);
    row("Average speed, overall", s.hasTime ? number(u.speed(s.averageSpeed()), 1) + kmh : unknown);
    row("Average speed, moving", s.hasTime ? number(u.speed(s.movingAverageSpeed()), 1) + kmh : unknown);
    row("Maximum speed", s.hasSpeed ? number(u.speed(s.maxSpeed), 1) + kmh : unknown);
    row("Minimum altitude", s.hasAltitude ? number(u.height(s.minAltitude), 1) + m : unknown);
    row("Maximum altitude", s.hasAltitude ? number(u.height(s.maxAltitude), 1) + m : unknown);
    row("Climb", s.hasAltitude ? number(u.height(s.climb), 1) + m : unknown);
    row("Descent", s.hasAltitude ? number(u.height(s.descent), 1) + m : unknown);
}

void json(std::string& out, const TrackStatistics::Summary& s)
{
    const auto field = [&](const char* key, bool known, double v, int decimals) {
        out += std::string(",\"") + key + "\":" + (known ? number(v, decimals) : "null");
    };
    out += "{\"points\":" + std::to_string(s.points);
    out += ",\"start\":" + (s.hasTime ? "\"" + utc(s.startMs).substr(0, 19) + "Z\"" : std::string("null"));
    if (s.hasTime) {
        out[out.size() - 11] = 'T'; // ISO 8601
    }
    field("totalTime_s", s.hasTime, s.totalTime, 3);
    field("movingTime_s", s.hasTime, s.movingTime, 3);
    field("distance_m", true, s.distance, 3);
    field("averageSpeed_kmh", s.hasTime, s.averageSpeed(), 3);
    field("movingAverageSpeed_kmh", s.hasTime, s.movingAverageSpeed(), 3);
    field("maxSpeed_kmh", s.hasSpeed, s.maxSpeed, 3);
    field("minAltitude_m", s.hasAltitude, s.minAltitude, 3);
    field("maxAltitude_m", s.hasAltitude, s.maxAltitude, 3);
    field("climb_m", s.hasAltitude, s.climb, 3);
    field("descent_m", s.hasAltitude, s.descent, 3);
    out += "}";
}

} // namespace

// Both averages are means of step speeds no greater than the maximum (the class comment);
// the min only absorbs the last bit of the sums' rounding, so that the order always holds.
double TrackStatistics::Summary::averageSpeed() const
{
    return totalTime > 0.0 ? std::min(Converters::KMH_PER_MPS * movingDistance / totalTime, movingAverageSpeed()) : 0.0;
}

double TrackStatistics::Summary::movingAverageSpeed() const
{
    return movingTime > 0.0 ? std::min(Converters::KMH_PER_MPS * movingDistance / movingTime, maxSpeed) : 0.0;
}

void TrackStatistics::Summary::add(const Summary& c)
{
    if (c.points == 0) {
        return;
    }
    if (tracks == 0) {
        *this = c;
        return;
    }
    points += c.points;
    tracks += c.tracks;
    if (c.hasTime && (!hasTime || c.startMs < startMs)) {
        startMs = c.startMs;
    }
    hasTime = hasTime || c.hasTime;
    totalTime += c.totalTime;
    movingTime += c.movingTime;
    distance += c.distance;
    movingDistance += c.movingDistance;
    if (c.hasSpeed) {
        maxSpeed = hasSpeed ? std::max(maxSpeed, c.maxSpeed) : c.maxSpeed;
        hasSpeed = true;
    }
    if (c.hasAltitude) {
        minAltitude = hasAltitude ? std::min(minAltitude, c.minAltitude) : c.minAltitude;
        maxAltitude = hasAltitude ? std::max(maxAltitude, c.maxAltitude) : c.maxAltitude;
        hasAltitude = true;
    }
    climb += c.climb;
    descent += c.descent;
}

bool TrackStatistics::PlausibleSpeed::take(double kmh, std::int64_t ms, std::int64_t startMs)
{
    if (!started) {
        started = true;
        lastMs = startMs;
    }
    const double v = kmh / Converters::KMH_PER_MPS;
    const double dt = static_cast<double>(ms - lastMs) / 1000.0;
    if (std::fabs(v - last) > MAX_ACCELERATION * std::max(dt, 0.0)) {
        return false;
    }
    last = v;
    lastMs = ms;
    max = std::max(max, kmh);
    return true;
}

void TrackStatistics::beginTrack()
{
    if (isOpen) {
        endTrack();
    }
    isOpen = true;
    myCurrent = Summary();
    myCurrent.tracks = 1;
    hasStepStart = false;
    hasStepEnd = false;
    myClimb.reset();
    mySteps = PlausibleSpeed();
    myReceiver = PlausibleSpeed();
    myReceiverSeen = false;
}

void TrackStatistics::addStep(Summary& s, PlausibleSpeed& steps, StepEnd& from, StepEnd& to)
{
    const double d = from.position.distance(to.position);
    s.distance += d;
    if (from.hasTime && to.hasTime && to.ms > from.ms) {
        const double dt = static_cast<double>(to.ms - from.ms) / 1000.0;
        const double byPositions = Converters::KMH_PER_MPS * d / dt;
        s.hasSpeed = true;
        const bool plausible = steps.take(byPositions, to.ms, s.startMs);
        // The moving rule of the class comment: the receiver's speed when it has one, and
        // the positions must have moved as well.
        const bool byReceiver = to.speed >= 0.0;
        if (!byReceiver && plausible) {
            s.maxSpeed = std::max(s.maxSpeed, byPositions);
        }
        const double v = byReceiver ? to.speed : byPositions;
        if ((byReceiver || plausible) && v >= MOVING_SPEED && byPositions >= MOVING_SPEED) {
            s.movingTime += dt;
            s.movingDistance += v / Converters::KMH_PER_MPS * dt;
        }
    }
}

void TrackStatistics::addPoint(const GeoPoint& p)
{
    if (!isOpen) {
        beginTrack();
    }
    StepEnd here;
    here.position.lat = p.lat;
    here.position.lon = p.lon;
    here.position.altSeaLevel = p.altSeaLevel;
    ++myCurrent.points;

    const MeasuredPoint* m = p.asMeasuredPoint();
    here.hasTime = m != nullptr;
    here.ms = here.hasTime ? m->measureTime.time_since_epoch().count() : 0;
    if (here.hasTime) {
        if (!myCurrent.hasTime) {
            myCurrent.hasTime = true;
            myCurrent.startMs = here.ms;
        }
        if (m->speed >= 0.0) {
            myReceiverSeen = true;
            if (myReceiver.take(m->speed, here.ms, myCurrent.startMs)) {
                here.speed = m->speed;
            }
        }
        lastMs = here.ms;
        myCurrent.totalTime = static_cast<double>(lastMs - myCurrent.startMs) / 1000.0;
    }
    if (!hasStepStart) {
        myStepStart = here;
        hasStepStart = true;
    } else if (here.hasTime && myStepStart.hasTime && here.ms >= myStepStart.ms &&
        here.ms - myStepStart.ms < MIN_STEP_TIME) {
        myStepEnd = here; // the step goes on
        hasStepEnd = true;
    } else {
        addStep(myCurrent, mySteps, myStepStart, here);
        myStepStart = here;
        hasStepEnd = false;
    }
    const double alt = p.altSeaLevel;
    if (p.hasAltitude()) {
        if (!myCurrent.hasAltitude) {
            myCurrent.hasAltitude = true;
            myCurrent.minAltitude = alt;
            myCurrent.maxAltitude = alt;
        }
        myCurrent.minAltitude = std::min(myCurrent.minAltitude, alt);
        myCurrent.maxAltitude = std::max(myCurrent.maxAltitude, alt);
        myClimb.add(alt);
        myCurrent.climb = myClimb.climb();
        myCurrent.descent = myClimb.descent();
    }
}

TrackStatistics::Summary TrackStatistics::closedCurrent(PlausibleSpeed& steps) const
{
    Summary c = myCurrent;
    if (hasStepEnd) {
        StepEnd from = myStepStart;
        StepEnd to = myStepEnd;
        addStep(c, steps, from, to);
    }
    // The steps' speeds without the receiver's are in c.maxSpeed already.
    c.maxSpeed = std::max({ c.maxSpeed, myReceiver.max, 0.0 });
    c.hasSpeed = c.hasSpeed || myReceiverSeen;
    return c;
}

void TrackStatistics::endTrack()
{
    isOpen = false;
    myCurrent = closedCurrent(mySteps);
    hasStepEnd = false;
    if (myCurrent.points == 0) {
        return;
    }
    myAll.add(myCurrent);
    myTracks.push_back(myCurrent);
}

TrackStatistics::Summary TrackStatistics::sofar() const
{
    Summary s = myAll;
    if (isOpen) {
        PlausibleSpeed steps = mySteps;
        s.add(closedCurrent(steps));
    }
    return s;
}

void TrackStatistics::finish()
{
    if (isOpen) {
        endTrack();
    }
}

std::string TrackStatistics::text(const UnitSystem& units) const
{
    std::string out;
    if (myTracks.size() > 1) {
        for (std::size_t i = 0; i < myTracks.size(); ++i) {
            describe(out, myTracks[i], "Track " + std::to_string(i + 1), units);
        }
    }
    describe(out, myAll, myTracks.size() > 1 ? "All " + std::to_string(myTracks.size()) + " tracks" : "Track", units);
    return out;
}

std::string TrackStatistics::json() const
{
    std::string out = "{\"tracks\":[";
    for (std::size_t i = 0; i < myTracks.size(); ++i) {
        if (i > 0) {
            out += ",";
        }
        gpsutils::json(out, myTracks[i]);
    }
    out += "],\"all\":";
    gpsutils::json(out, myAll);
    out += "}\n";
    return out;
}

} // namespace roamtrace::gpsutils
