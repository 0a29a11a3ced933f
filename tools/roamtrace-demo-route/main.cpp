// Makes the NMEA recording of the demo outing from a route description, so that the sample
// can be made again and changed:
//   roamtrace-demo-route ROUTE > samples/demo-outing.nmea
// Each second of the outing becomes the eight sentences a typical receiver sends (GGA, GLL,
// GSA, three GSV, RMC, VTG), so a replay of eight lines a second runs at the recorded pace.
#include "roamtrace/gpsutils/io/Converters.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double METRES_PER_DEGREE = 111320.0; // along a meridian, near enough for a demo
constexpr double GEOID_SEPARATION = 48.0; // metres

struct Leg {
    int seconds = 0;
    double speedKmh = 0;
    double headingDeg = 0;
    double climbMs = 0; // metres per second
    bool fix = true;
};

struct Route {
    double lat = 0, lon = 0, alt = 0; // degrees, metres
    std::time_t start = 0; // UTC
    std::vector<Leg> legs;
};

[[nodiscard]] bool readRoute(const char* path, Route& route)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool haveStart = false;
    while (std::getline(in, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind))
            continue;
        if (kind == "START") {
            std::string when;
            std::tm tm{};
            if (!(words >> route.lat >> route.lon >> route.alt >> when) ||
                !strptime(when.c_str(), "%Y-%m-%dT%H:%M:%S", &tm))
                return false;
            route.start = timegm(&tm);
            haveStart = true;
        } else if (kind == "LEG") {
            Leg leg;
            int fix = 1;
            if (!(words >> leg.seconds >> leg.speedKmh >> leg.headingDeg >> leg.climbMs >> fix))
                return false;
            leg.fix = fix != 0;
            route.legs.push_back(leg);
        } else {
            return false;
        }
    }
    return haveStart && !route.legs.empty();
}

void emit(const std::string& body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    std::printf("$%s*%02X\r\n", body.c_str(), sum);
}

std::string degreesMinutes(double value, int degreeDigits)
{
    double a = std::fabs(value);
    int d = static_cast<int>(a);
    double m = (a - d) * 60.0;
    if (m >= 59.99995) {
        ++d;
        m = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d%07.4f", degreeDigits, d, m);
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    Route route;
    if (argc != 2 || !readRoute(argv[1], route)) {
        std::fprintf(stderr, "usage: roamtrace-demo-route ROUTE > RECORDING\n");
        return 1;
    }
    std::printf("# RoamTrace demo outing, made by roamtrace-demo-route from %s\n",
        std::strrchr(argv[1], '/') ? std::strrchr(argv[1], '/') + 1 : argv[1]);

    double lat = route.lat, lon = route.lon, alt = route.alt;
    double heading = route.legs.front().headingDeg;
    std::time_t now = route.start;
    int tick = 0;
    for (const Leg& leg : route.legs) {
        for (int s = 0; s < leg.seconds; ++s, ++now, ++tick) {
            // A path wanders: sway the heading a little around the leg's course.
            double course = leg.headingDeg + 12.0 * std::sin(tick / 37.0);
            if (leg.speedKmh > 0)
                heading = std::fmod(course + 360.0, 360.0);
            double metres = leg.speedKmh / roamtrace::gpsutils::Converters::KMH_PER_MPS;
            lat += metres * std::cos(heading * PI / 180) / METRES_PER_DEGREE;
            lon += metres * std::sin(heading * PI / 180) / (METRES_PER_DEGREE * std::cos(lat * PI / 180));
            alt += leg.climbMs;

            std::tm tm{};
            gmtime_r(&now, &tm);
            char hms[32], dmy[32];
            std::snprintf(hms, sizeof hms, "%02d%02d%02d.00", tm.tm_hour, tm.tm_min, tm.tm_sec);
            std::snprintf(dmy, sizeof dmy, "%02d%02d%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
            std::string la = degreesMinutes(lat, 2), lo = degreesMinutes(lon, 3);
            const char* ns = lat >= 0 ? "N" : "S";
            const char* ew = lon >= 0 ? "E" : "W";
            double knots = leg.speedKmh / 1.852;
            int sats = leg.fix ? 8 + (tick / 90) % 3 : 2;
            char buf[160];

            if (leg.fix) {
                std::snprintf(buf, sizeof buf, "GPGGA,%s,%s,%s,%s,%s,1,%02d,0.9,%.1f,M,%.1f,M,,", hms, la.c_str(), ns,
                    lo.c_str(), ew, sats, alt, GEOID_SEPARATION);
            } else {
                std::snprintf(buf, sizeof buf, "GPGGA,%s,,,,,0,%02d,,,M,,M,,", hms, sats);
            }
            emit(buf);
            if (leg.fix)
                std::snprintf(buf, sizeof buf, "GPGLL,%s,%s,%s,%s,%s,A,A", la.c_str(), ns, lo.c_str(), ew, hms);
            else
                std::snprintf(buf, sizeof buf, "GPGLL,,,,,%s,V,N", hms);
            emit(buf);
            std::snprintf(buf, sizeof buf, "GPGSA,A,%d,04,07,09,16,20,23,26,29,,,,,1.8,0.9,1.5", leg.fix ? 3 : 1);
            emit(buf);
            static const int prn[12] = { 4, 7, 9, 16, 20, 23, 26, 29, 31, 2, 5, 12 };
            for (int msg = 0; msg < 3; ++msg) {
                std::string gsv = "GPGSV,3," + std::to_string(msg + 1) + ",12";
                for (int k = 0; k < 4; ++k) {
                    int i = msg * 4 + k;
                    int elevation = 10 + (i * 23 + tick / 60) % 75;
                    int azimuth = (i * 47 + tick / 20) % 360;
                    int snr = leg.fix ? 28 + (i * 7) % 20 : (i < 2 ? 18 : 0);
                    char sat[32];
                    if (snr > 0)
                        std::snprintf(sat, sizeof sat, ",%02d,%02d,%03d,%02d", prn[i], elevation, azimuth, snr);
                    else
                        std::snprintf(sat, sizeof sat, ",%02d,%02d,%03d,", prn[i], elevation, azimuth);
                    gsv += sat;
                }
                emit(gsv);
            }
            if (leg.fix)
                std::snprintf(buf, sizeof buf, "GPRMC,%s,A,%s,%s,%s,%s,%.1f,%.1f,%s,,,A", hms, la.c_str(), ns,
                    lo.c_str(), ew, knots, heading, dmy);
            else
                std::snprintf(buf, sizeof buf, "GPRMC,%s,V,,,,,,,%s,,,N", hms, dmy);
            emit(buf);
            if (leg.fix)
                std::snprintf(buf, sizeof buf, "GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,A", heading, knots, leg.speedKmh);
            else
                std::snprintf(buf, sizeof buf, "GPVTG,,T,,M,,N,,K,N");
            emit(buf);
        }
    }
    return 0;
}
