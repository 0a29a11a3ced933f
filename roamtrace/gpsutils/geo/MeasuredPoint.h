#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace roamtrace::gpsutils {

// A position as the receiver reports it: a GeoPoint with UTC date and time, speed, heading,
// geoid separation and fix quality.
class MeasuredPoint : public GeoPoint {
public:
    // The instant of a fix: UTC on the system clock, to the millisecond.
    using Time = std::chrono::sys_time<std::chrono::milliseconds>;

    MeasuredPoint();
    MeasuredPoint(const MeasuredPoint&) = default;
    MeasuredPoint& operator=(const MeasuredPoint&) = default;

    // GeoPoint reset, then time, date, altGeoid, heading and speed; the quality fields
    // (satsInSolution, hDOP, vDOP, isDifferential) are kept.
    void initialise() override;

    std::unique_ptr<GeoPoint> getCopy() const override;
    // Takes a MeasuredPoint (or subclass); any other point changes nothing.
    void copyFrom(const GeoPoint& o) override;

    // (this measureTime - p's measureTime) in seconds; positive when this point is later.
    double timeTo(const MeasuredPoint& p) const;
    // measureTime from date (ddmmyy) and time (hhmmss.sss). Out-of-range fields roll over
    // into the next larger unit rather than failing.
    void computeTime();

    std::string formatHeading() const;
    std::string formatSpeed(const UnitSystem& units) const;

    // The current UTC instant, truncated to milliseconds.
    static Time now();
    // measureTime for a calendar date and time of day (UTC); out-of-range fields roll over.
    static Time makeTime(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
        std::int64_t minute, std::int64_t second, std::int64_t millis);

    MeasuredPoint* asMeasuredPoint() override { return this; }
    const MeasuredPoint* asMeasuredPoint() const override { return this; }

    double altGeoid; // geoid height above WGS84, m; -1 unknown
    std::int32_t date; // ddmmyy, UTC (14 March 2005 is 140305)
    Time measureTime; // the fix's instant, from date and time by computeTime
    double heading; // course over ground, degrees true; -1 not received
    double speed; // speed over ground, km/h; -1 not received
    double time; // UTC time of day hhmmss.sss
    std::int32_t satsInSolution = 0;
    double hDOP = 0.0;
    double vDOP = 0.0; // not filled by the NMEA decoder
    bool isDifferential = false;

protected:
    void copyMeasuredFields(const MeasuredPoint& o);

private:
    void resetMeasured();
};

} // namespace roamtrace::gpsutils
