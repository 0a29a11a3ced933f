#pragma once

// Walks along a planned route made NMEA: the demo outing's recorded track as the route, walks
// along it with detours and noise put in, written as a receiver's GGA and RMC sentences.

#include "roamtrace/gpsutils/convert/NMEATrackInput.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "tests/support/NmeaSentence.h"

#include <GeographicLib/Geodesic.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace roamtrace::testing {

struct RoutePoint {
    double lat = 0, lon = 0; // degrees
    double alt = 0; // m
};

struct WalkFix {
    double lat = 0, lon = 0, alt = 0;
    double speed = 0; // km/h
    double course = 0; // degrees
    double hdop = 0.9;
};

// Every fix of a recording, through the converter's NMEA reading (the receiver's decoding).
inline std::vector<gpsutils::MeasuredPoint> readNmeaFixes(const std::filesystem::path& file)
{
    std::vector<gpsutils::MeasuredPoint> fixes;
    gpsutils::NMEATrackInput input(file, 0.0);
    const bool read = input.read(
        [&fixes](gpsutils::GeoPoint& p) {
            if (const gpsutils::MeasuredPoint* m = p.asMeasuredPoint())
                fixes.push_back(*m);
        },
        [](double) { return true; });
    if (!read)
        fixes.clear();
    return fixes;
}

// The demo outing's track, a point at least minDistance metres from the one before.
inline std::vector<RoutePoint> demoOutingRoute(double minDistance = 5.0)
{
    std::vector<RoutePoint> route;
    gpsutils::NMEATrackInput input(std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "samples" / "demo-outing.nmea", 0.0);
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    const bool read = input.read(
        [&](gpsutils::GeoPoint& p) {
            if (!route.empty()) {
                double s = 0;
                g.Inverse(route.back().lat, route.back().lon, p.lat, p.lon, s);
                if (s < minDistance)
                    return;
            }
            route.push_back({ p.lat, p.lon, p.altSeaLevel });
        },
        [](double) { return true; });
    if (!read)
        route.clear();
    return route;
}

inline double routeLength(const std::vector<RoutePoint>& r, std::size_t from = 0)
{
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    double sum = 0;
    for (std::size_t i = from + 1; i < r.size(); ++i) {
        double s = 0;
        g.Inverse(r[i - 1].lat, r[i - 1].lon, r[i].lat, r[i].lon, s);
        sum += s;
    }
    return sum;
}

// Walks the route at speed (km/h), one fix a second; offset(along) moves each fix that many
// metres to the right of the route (negative: left).
inline std::vector<WalkFix> walk(
    const std::vector<RoutePoint>& r, double speed,
    const std::function<double(double)>& offset = [](double) { return 0.0; })
{
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    std::vector<WalkFix> fixes;
    const double step = speed / 3.6;
    double along = 0, next = 0; // m: the segment's start, the next fix
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        double s = 0, azi1 = 0, azi2 = 0;
        g.Inverse(r[i].lat, r[i].lon, r[i + 1].lat, r[i + 1].lon, s, azi1, azi2);
        for (; next <= along + s; next += step) {
            const double t = s > 0 ? (next - along) / s : 0;
            WalkFix f;
            double azi = 0;
            g.Direct(r[i].lat, r[i].lon, azi1, next - along, f.lat, f.lon, azi);
            f.alt = r[i].alt + t * (r[i + 1].alt - r[i].alt);
            const double d = offset(next);
            if (d != 0)
                g.Direct(f.lat, f.lon, azi + 90.0, d, f.lat, f.lon, azi);
            f.speed = speed;
            f.course = azi1 < 0 ? azi1 + 360 : azi1;
            fixes.push_back(f);
        }
        along += s;
    }
    return fixes;
}

inline void shake(std::vector<WalkFix>& fixes, double metres, unsigned seed)
{
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> angle(0.0, 360.0), radius(0.0, 1.0);
    for (WalkFix& f : fixes) {
        double azi = 0;
        g.Direct(f.lat, f.lon, angle(random), metres * std::sqrt(radius(random)), f.lat, f.lon, azi);
    }
}

// "ddmm.mmmm,N" or "dddmm.mmmm,E".
inline std::string nmeaAngle(double degrees, bool latitude)
{
    const double a = std::fabs(degrees);
    const int d = static_cast<int>(a);
    char text[32];
    std::snprintf(text, sizeof text, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", d, (a - d) * 60.0,
        latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E'));
    return text;
}

// A GGA and an RMC for each fix, a second apart from 08:30:00 on 14 June 2026; a pause of
// silence seconds without data after fix silenceAfter (none when it is past the end).
inline std::string walkNmea(const std::vector<WalkFix>& fixes, std::size_t silenceAfter = SIZE_MAX, int silence = 0)
{
    std::string out;
    int second = 8 * 3600 + 30 * 60;
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const WalkFix& f = fixes[i];
        char time[32], body[160];
        std::snprintf(time, sizeof time, "%02d%02d%02d.00", second / 3600 % 24, second / 60 % 60, second % 60);
        std::snprintf(body, sizeof body, "GPGGA,%s,%s,%s,1,08,%.1f,%.1f,M,48.0,M,,", time,
            nmeaAngle(f.lat, true).c_str(), nmeaAngle(f.lon, false).c_str(), f.hdop, f.alt);
        out += nmea(body);
        std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%s,%.2f,%.1f,140626,,,A", time, nmeaAngle(f.lat, true).c_str(),
            nmeaAngle(f.lon, false).c_str(), f.speed / 1.852, f.course);
        out += nmea(body);
        second += 1;
        if (i == silenceAfter)
            second += silence;
    }
    return out;
}

inline void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// A GPX file holding the route as one track.
inline std::string gpxTrack(const std::vector<RoutePoint>& r, const std::string& name = "Planned")
{
    std::string out = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>" +
        name + "</name><trkseg>\n";
    for (const RoutePoint& p : r) {
        char line[128];
        std::snprintf(
            line, sizeof line, "<trkpt lat=\"%.8f\" lon=\"%.8f\"><ele>%.1f</ele></trkpt>\n", p.lat, p.lon, p.alt);
        out += line;
    }
    return out + "</trkseg></trk>\n</gpx>\n";
}

} // namespace roamtrace::testing
