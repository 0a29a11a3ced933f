/*
 * Writes a latitude and longitude as a pair of short text lines in the format chosen at
 * construction. The constructor opens the projected grid when the format has one and keeps the
 * reason if that fails; write() checks that reason first, then the position, and then branches on
 * the format's kind. The degree forms need no grid, UTM and MGRS share one conversion, and the
 * projected grids share another that needs the opened grid. oneLine() wraps write() and turns a
 * failure into words.
 */
#include "roamtrace/maputils/model/PositionFormatter.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/maputils/model/ProjectedGrid.h"

#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/OSGB.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <cmath>
#include <cstdio>
#include <exception>

namespace roamtrace::maputils {

namespace {

using Kind = CoordinateFormat::Kind;

constexpr char kDegree[] = "\xC2\xB0";

// "48.858000°N": six decimals are 0.1 m.
std::string decimalDegrees(double angle, bool latitude)
{
    char b[40];
    const char hemisphere = latitude ? (angle >= 0 ? 'N' : 'S') : (angle >= 0 ? 'E' : 'W');
    std::snprintf(b, sizeof b, "%.6f%s%c", std::fabs(angle), kDegree, hemisphere);
    return b;
}

// "48°51.4800'N": four decimals of a minute are 0.2 m; rounded as a whole, so that 59.99996'
// becomes the next degree and never "60.0000'".
std::string degreesMinutes(double angle, bool latitude)
{
    const char hemisphere = latitude ? (angle >= 0 ? 'N' : 'S') : (angle >= 0 ? 'E' : 'W');
    // The angle becomes a count of 1/10000 minutes, 600000 to a degree, and is then split by
    // integer division: 48.858 gives 29314800, so 48 degrees, 51 minutes and 4800.
    const long long tenThousandths = std::llround(std::fabs(angle) * 600000.0);
    char b[48];
    std::snprintf(b, sizeof b, "%lld%s%02lld.%04lld'%c", tenThousandths / 600000, kDegree,
        tenThousandths % 600000 / 10000, tenThousandths % 10000, hemisphere);
    return b;
}

std::string metres(double v, int width)
{
    char b[32];
    // floor and not a bare cast, so that -0.5 becomes -1 and truncation goes south or west on both
    // sides of zero. The width pads with zeros: 412345.9 at width 7 is 0412345.
    std::snprintf(b, sizeof b, "%0*lld", width, static_cast<long long>(std::floor(v)));
    return b;
}

} // namespace

PositionFormatter::PositionFormatter(CoordinateFormat format) : myFormat(format)
{
    if (const int code = myFormat.gridCode(); code != 0) {
        if (gpsutils::Result<std::unique_ptr<ProjectedGrid>> grid = ProjectedGrid::open(code); grid) {
            myGrid = std::move(*grid);
        } else {
            myProblem = grid.problem().reason();
        }
    }
}

gpsutils::Result<PositionFormatter::Lines> PositionFormatter::write(double lat, double lon) const
{
    // Must stay ahead of the switch: after a failed open myGrid is null, and the grid cases use it
    // directly.
    if (!myProblem.empty()) {
        return gpsutils::Problem(myProblem);
    }
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90) {
        return gpsutils::Problem("no position");
    }
    try {
        switch (myFormat.kind) {
        case Kind::DMS:
            return Lines{ gpsutils::Converters::ddmmss(lat, gpsutils::Converters::DDMMSS_LAT),
                gpsutils::Converters::ddmmss(lon, gpsutils::Converters::DDMMSS_LON) };
        case Kind::Degrees:
            return Lines{ decimalDegrees(lat, true), decimalDegrees(lon, false) };
        case Kind::DegreesMinutes:
            return Lines{ degreesMinutes(lat, true), degreesMinutes(lon, false) };
        case Kind::UTM:
        case Kind::MGRS: {
            int zone = 0;
            bool northp = true;
            double x = 0, y = 0;
            GeographicLib::UTMUPS::Forward(lat, lon, zone, northp, x, y);
            std::string mgrs;
            // UTM asks for no digits, since it needs the MGRS text just for the band letter.
            const int digits = myFormat.kind == Kind::MGRS ? myFormat.digits : 0;
            GeographicLib::MGRS::Forward(zone, northp, x, y, lat, digits, mgrs);
            // Both digit groups sit at the end: 15 characters with 5 digits each leave 5 for the
            // zone, band and square letters.
            const std::size_t square = mgrs.size() - 2 * static_cast<std::size_t>(digits);
            if (myFormat.kind == Kind::MGRS) {
                return Lines{ mgrs.substr(0, square),
                    mgrs.substr(square, static_cast<std::size_t>(digits)) + " " +
                        mgrs.substr(square + static_cast<std::size_t>(digits)) };
            }
            // The zone and its latitude band (UPS: the polar letter A, B, Y or Z alone).
            // MGRS writes zones 1 to 9 with a leading 0; UTM without.
            const std::string zoneText =
                zone == GeographicLib::UTMUPS::UPS ? mgrs.substr(0, 1) : std::to_string(zone) + mgrs.substr(2, 1);
            return Lines{ zoneText + " " + metres(x, 7), metres(y, 7) };
        }
        case Kind::OSGB:
        case Kind::OSGBNumeric:
        case Kind::LV95:
        case Kind::EPSG: {
            double e = 0, n = 0;
            if (!myGrid->covers(lat, lon, 0.5) || !myGrid->fromLatLon(lat, lon, e, n)) {
                return gpsutils::Problem("outside " + myGrid->name());
            }
            if (myFormat.kind == Kind::OSGB) {
                std::string ref;
                GeographicLib::OSGB::GridReference(e, n, myFormat.digits, ref);
                // ref is two letters and then d digits twice: TQ3000080000 with d = 5 splits into
                // TQ and 30000 80000.
                const auto d = static_cast<std::size_t>(myFormat.digits);
                return Lines{ ref.substr(0, 2), ref.substr(2, d) + " " + ref.substr(2 + d) };
            }
            return Lines{ metres(e, 1), metres(n, 1) };
        }
        }
    } catch (const std::exception& e) {
        return gpsutils::Problem(e.what());
    }
    // Reached only for a kind that none of the cases names.
    return gpsutils::Problem("unknown format");
}

std::string PositionFormatter::oneLine(double lat, double lon) const
{
    const gpsutils::Result<Lines> lines = write(lat, lon);
    if (!lines)
        return lines.problem().reason();
    return lines->first + " " + lines->second;
}

} // namespace roamtrace::maputils
