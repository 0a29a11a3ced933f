#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"

namespace roamtrace::gpsutils::test {

// A fix at a position and altitude (m), secondsAfterNoon on 1 January 2023, at speed (km/h).
inline MeasuredPoint at(double latDeg, double lonDeg, double alt, int secondsAfterNoon, double speed)
{
    MeasuredPoint p;
    p.lat = latDeg;
    p.lon = lonDeg;
    p.altSeaLevel = alt;
    p.date = 10123; // 1 January 2023
    const int s = 12 * 3600 + secondsAfterNoon;
    p.time = (s / 3600) * 10000 + (s / 60 % 60) * 100 + s % 60;
    p.computeTime();
    p.speed = speed;
    return p;
}

} // namespace roamtrace::gpsutils::test
