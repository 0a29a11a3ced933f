#include "roamtrace/gpsutils/model/RouteLine.h"

#include "roamtrace/gpsutils/model/ClimbRule.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;

// Longitude difference (radians) into [-pi, pi], so that a line across 180° stays short.
double wrap(double d)
{
    if (d > PI)
        return d - 2 * PI;
    if (d < -PI)
        return d + 2 * PI;
    return d;
}

} // namespace

void RouteLine::clear()
{
    myLat.clear();
    myLon.clear();
    myAlt.clear();
    myAlong.clear();
    myClimb.clear();
    myDescent.clear();
    myCells.clear();
    myHasAltitudes = false;
}

void RouteLine::append(double latDegrees, double lonDegrees, double altitude)
{
    // A position not known (1.0E10) or out of range is no vertex.
    if (!(std::fabs(latDegrees) <= 90.0 && std::fabs(lonDegrees) <= 180.0))
        return;
    myLat.push_back(latDegrees * RAD);
    myLon.push_back(lonDegrees * RAD);
    myAlt.push_back(std::isfinite(altitude) ? altitude : NOALTITUDE);
}

double RouteLine::latAt(std::size_t i) const
{
    return myLat[i] / RAD;
}

double RouteLine::lonAt(std::size_t i) const
{
    return myLon[i] / RAD;
}

RouteLine::Plane RouteLine::planeAt(double latRadians, double lonRadians)
{
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    const double a = g.EquatorialRadius(), f = g.Flattening();
    const double e2 = f * (2 - f);
    const double s = std::sin(latRadians);
    const double w = std::sqrt(1 - e2 * s * s);
    Plane p;
    p.lat = latRadians;
    p.lon = lonRadians;
    p.perLat = a * (1 - e2) / (w * w * w); // the meridian's radius of curvature
    p.perLon = a / w * std::cos(latRadians); // the prime vertical's, times cos(latitude)
    return p;
}

double RouteLine::interpolate(const std::vector<double>& v, std::size_t i, double f)
{
    if (v.empty())
        return 0.0;
    if (i + 1 >= v.size())
        return v.back();
    return v[i] + f * (v[i + 1] - v[i]);
}

namespace {

// A cell index kept within the range the keys hold. A position that is none (an unset point's
// 1e10 degrees, NaN) lies in no cell of the line; unbounded, its index would overflow the key.
std::int64_t cellIndex(double v)
{
    constexpr double LIMIT = 1 << 30;
    if (!(v >= -LIMIT))
        return -(std::int64_t{ 1 } << 30);
    return static_cast<std::int64_t>(std::min(v, LIMIT));
}

} // namespace

std::int64_t RouteLine::row(double latRadians) const
{
    return cellIndex(std::floor(latRadians / myCellLat));
}

std::int64_t RouteLine::column(double lonRadians) const
{
    return cellIndex(std::floor(lonRadians / myCellLon));
}

void RouteLine::finish()
{
    const std::size_t n = myLat.size();
    myAlong.assign(n, 0.0);
    myClimb.assign(n, 0.0);
    myDescent.assign(n, 0.0);
    myCells.clear();
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    ClimbRule climb(ClimbRule::Comparison::MoreThan);
    int withAltitude = 0;
    double maxAbsLat = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            double s12 = 0;
            g.Inverse(myLat[i - 1] / RAD, myLon[i - 1] / RAD, myLat[i] / RAD, myLon[i] / RAD, s12);
            myAlong[i] = myAlong[i - 1] + s12;
        }
        if (!std::isnan(myAlt[i])) {
            climb.add(myAlt[i]);
            ++withAltitude;
        }
        myClimb[i] = climb.climb();
        myDescent[i] = climb.descent();
        maxAbsLat = std::max(maxAbsLat, std::fabs(myLat[i]));
    }
    myHasAltitudes = withAltitude >= 2;
    if (n < 2)
        return;

    // Cells at least CELL metres high and wide everywhere on the line: narrowest at its
    // latitude farthest from the equator.
    const Plane equator = planeAt(0.0, 0.0);
    const Plane poleward = planeAt(std::min(maxAbsLat, 89.0 * RAD), 0.0);
    myCellLat = CELL / equator.perLat;
    myCellHeight = CELL;
    myCellLon = CELL / std::max(poleward.perLon, 1000.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Points at most CELL/4 apart along the segment, each filing it in its cell.
        const double length = myAlong[i + 1] - myAlong[i];
        const std::size_t steps = static_cast<std::size_t>(std::ceil(length / (CELL / 4))) + 1;
        const double dLon = wrap(myLon[i + 1] - myLon[i]);
        std::int64_t lastKey = 0;
        for (std::size_t k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(steps);
            const double lat = myLat[i] + t * (myLat[i + 1] - myLat[i]);
            const double lon = wrap(myLon[i] + t * dLon);
            const std::int64_t c = key(row(lat), column(lon));
            if (k == 0 || c != lastKey)
                myCells.push_back({ c, static_cast<std::uint32_t>(i) });
            lastKey = c;
        }
    }
    std::sort(myCells.begin(), myCells.end(),
        [](const Entry& a, const Entry& b) { return a.key != b.key ? a.key < b.key : a.segment < b.segment; });
    myCells.erase(std::unique(myCells.begin(), myCells.end(),
                      [](const Entry& a, const Entry& b) { return a.key == b.key && a.segment == b.segment; }),
        myCells.end());
}

void RouteLine::reverse()
{
    std::reverse(myLat.begin(), myLat.end());
    std::reverse(myLon.begin(), myLon.end());
    std::reverse(myAlt.begin(), myAlt.end());
    finish();
}

RouteLine::Match RouteLine::measure(const Plane& p, std::size_t segment) const
{
    const double ax = wrap(myLon[segment] - p.lon) * p.perLon, ay = (myLat[segment] - p.lat) * p.perLat;
    const double bx = wrap(myLon[segment + 1] - p.lon) * p.perLon, by = (myLat[segment + 1] - p.lat) * p.perLat;
    const double dx = bx - ax, dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    double f = l2 > 0 ? -(ax * dx + ay * dy) / l2 : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    const double x = ax + f * dx, y = ay + f * dy;
    Match m;
    m.segment = segment;
    m.fraction = f;
    m.distance = std::sqrt(x * x + y * y);
    m.along = myAlong[segment] + f * (myAlong[segment + 1] - myAlong[segment]);
    return m;
}

void RouteLine::positionOf(const Match& m, double& latDegrees, double& lonDegrees) const
{
    if (m.segment + 1 >= myLat.size()) {
        latDegrees = myLat.empty() ? 0.0 : myLat.back() / RAD;
        lonDegrees = myLon.empty() ? 0.0 : myLon.back() / RAD;
        return;
    }
    const double lat = myLat[m.segment] + m.fraction * (myLat[m.segment + 1] - myLat[m.segment]);
    const double lon = wrap(myLon[m.segment] + m.fraction * wrap(myLon[m.segment + 1] - myLon[m.segment]));
    latDegrees = lat / RAD;
    lonDegrees = lon / RAD;
}

RouteLine::Match RouteLine::nearest(double latDegrees, double lonDegrees) const
{
    Match best;
    if (myLat.empty())
        return best;
    if (myLat.size() == 1) {
        const Plane p = planeAt(latDegrees * RAD, lonDegrees * RAD);
        const double x = wrap(myLon[0] - p.lon) * p.perLon, y = (myLat[0] - p.lat) * p.perLat;
        best.segment = 0;
        best.distance = std::sqrt(x * x + y * y);
        return best;
    }
    // Rings of cells outwards while they may hold a nearer segment; far off the line, every
    // segment once.
    for (double radius = CELL; radius <= 16 * CELL; radius *= 2) {
        forSegmentsNear(latDegrees, lonDegrees, radius, [&best](const Match& m) {
            if (m.distance < best.distance)
                best = m;
        });
        if (best.distance <= radius)
            return best;
    }
    const Plane p = planeAt(latDegrees * RAD, lonDegrees * RAD);
    for (std::size_t i = 0; i + 1 < myLat.size(); ++i) {
        const Match m = measure(p, i);
        if (m.distance < best.distance)
            best = m;
    }
    return best;
}

} // namespace roamtrace::gpsutils
