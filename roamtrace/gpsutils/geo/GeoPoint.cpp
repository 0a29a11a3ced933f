#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/io/NumberField.h"
#include "roamtrace/gpsutils/geo/RefEll.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

constexpr double kUtmScale = 0.9996;
constexpr double kFalseEasting = 500000.0;
constexpr double kFalseNorthingSouth = 10000000.0;

} // namespace

GeoPoint::GeoPoint()
{
    resetGeo();
}

GeoPoint::GeoPoint(double latDeg, double lonDeg, double altMetres)
{
    resetGeo();
    lat = latDeg;
    lon = lonDeg;
    altSeaLevel = altMetres;
}

void GeoPoint::resetGeo()
{
    altSeaLevel = -1.0;
    lat = dummyAng;
    lon = dummyAng;
    myX = dummyCoord;
    myY = dummyCoord;
    myZ = dummyCoord;
    uTMEasting = 0.0;
    uTMNorthing = 0.0;
    uTMLatZone = ' ';
    uTMLonZone = -1;
}

void GeoPoint::initialise()
{
    resetGeo();
}

void GeoPoint::setPosition(double latDeg, double lonDeg)
{
    lat = latDeg;
    lon = lonDeg;
    myX = dummyCoord;
    myY = dummyCoord;
    myZ = dummyCoord;
    dropUTM();
}

void GeoPoint::dropUTM()
{
    uTMEasting = 0.0;
    uTMNorthing = 0.0;
    uTMLatZone = ' ';
    uTMLonZone = -1;
}

double GeoPoint::getLat()
{
    if (lat >= dummyAng) {
        computeLatLonAlt();
    }
    return lat;
}

double GeoPoint::getLon()
{
    if (lat >= dummyAng) {
        computeLatLonAlt();
    }
    return lon;
}

std::unique_ptr<GeoPoint> GeoPoint::getCopy() const
{
    auto copy = std::make_unique<GeoPoint>();
    copy->copyFrom(*this);
    return copy;
}

void GeoPoint::copyFrom(const GeoPoint& o)
{
    copyGeoFields(o);
}

void GeoPoint::copyGeoFields(const GeoPoint& o)
{
    altSeaLevel = o.altSeaLevel;
    lat = o.lat;
    lon = o.lon;
    myX = o.myX;
    myY = o.myY;
    myZ = o.myZ;
    uTMEasting = o.uTMEasting;
    uTMNorthing = o.uTMNorthing;
    uTMLatZone = o.uTMLatZone;
    uTMLonZone = o.uTMLonZone;
}

double GeoPoint::distance(GeoPoint& p)
{
    if (p.myX >= dummyCoord) {
        p.computeCartesian();
    }
    if (myX >= dummyCoord) {
        computeCartesian();
    }
    const double dx = p.myX - myX;
    const double dy = p.myY - myY;
    const double dz = p.myZ - myZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double GeoPoint::headingTo(GeoPoint& p)
{
    if (myX >= dummyCoord) {
        computeCartesian();
    }
    if (p.myX >= dummyCoord) {
        p.computeCartesian();
    }
    const double phi = lat * kDegToRad;
    const double lambda = lon * kDegToRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double sinLambda = std::sin(lambda);
    const double cosLambda = std::cos(lambda);
    const double nx = -cosLambda * sinPhi;
    const double ny = -sinLambda * sinPhi;
    const double nz = cosPhi;
    const double ex = -sinLambda;
    const double ey = cosLambda;

    double dx = p.myX - myX;
    double dy = p.myY - myY;
    double dz = p.myZ - myZ;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len == 0.0) {
        return 0.0;
    }
    dx /= len;
    dy /= len;
    dz /= len;
    double cosH = nx * dx + ny * dy + nz * dz;
    // Rounding can push the dot product of two unit vectors just past 1.
    if (cosH > 1.0) {
        cosH = 1.0;
    } else if (cosH < -1.0) {
        cosH = -1.0;
    }
    double h = kRadToDeg * std::acos(cosH);
    if (dx * ex + dy * ey < 0) {
        h = 360.0 - h;
    }
    return h;
}

GeoDirection& GeoPoint::directionTo(GeoPoint& pTo, GeoDirection& dest)
{
    if (myX >= dummyCoord) {
        computeCartesian();
    }
    if (pTo.myX >= dummyCoord) {
        pTo.computeCartesian();
    }
    dest.x = pTo.myX - myX;
    dest.y = pTo.myY - myY;
    dest.z = pTo.myZ - myZ;
    return dest;
}

GeoPoint& GeoPoint::moveBy(
    bool setAlt0, const GeoDirection& d1, double c1, const GeoDirection& d2, double c2, GeoPoint& dest)
{
    if (myX >= dummyCoord) {
        computeCartesian();
    }
    double x = myX + c1 * d1.x + c2 * d2.x;
    double y = myY + c1 * d1.y + c2 * d2.y;
    double z = myZ + c1 * d1.z + c2 * d2.z;
    if (setAlt0) {
        const double scale = ER / std::sqrt(x * x + y * y + z * z);
        x *= scale;
        y *= scale;
        z *= scale;
    }
    dest.myX = x;
    dest.myY = y;
    dest.myZ = z;
    dest.computeLatLonAlt();
    dest.altSeaLevel = 0.0;
    dest.dropUTM();
    return dest;
}

void GeoPoint::coordinatesIn(
    const GeoPoint& orig, const GeoDirection& dNorth, const GeoDirection& dEast, std::span<double> dest)
{
    if (myX >= dummyCoord) {
        computeCartesian();
    }
    const double dx = myX - orig.myX;
    const double dy = myY - orig.myY;
    const double dz = myZ - orig.myZ;
    if (dest.size() >= 2) {
        dest[0] = dx * dEast.x + dy * dEast.y + dz * dEast.z;
        dest[1] = dx * dNorth.x + dy * dNorth.y + dz * dNorth.z;
    }
}

void GeoPoint::computeCartesian()
{
    if (lat >= 1000.0) {
        return;
    }
    const double phi = kPi * lat / 180.0;
    const double lambda = kPi * lon / 180.0;
    myZ = ER * std::sin(phi);
    const double p = ER * std::cos(phi);
    myX = p * std::cos(lambda);
    myY = p * std::sin(lambda);
}

void GeoPoint::computeLatLonAlt()
{
    // Clamped so that a point just off the sphere (rounding) still has a latitude.
    double sinLat = myZ / ER;
    sinLat = sinLat > 1.0 ? 1.0 : (sinLat < -1.0 ? -1.0 : sinLat);
    lat = kRadToDeg * std::asin(sinLat);
    if (myX == 0.0 && myY == 0.0) {
        lon = 0.0;
    } else {
        double sinLon = myY / std::sqrt(myX * myX + myY * myY);
        sinLon = sinLon > 1.0 ? 1.0 : (sinLon < -1.0 ? -1.0 : sinLon);
        lon = kRadToDeg * std::asin(sinLon);
    }
    if (myX < 0) {
        lon = myY > 0 ? 180.0 - lon : -180.0 - lon;
    }
    altSeaLevel = 0.0;
}

int GeoPoint::utmZoneOf(double latitude, double longitude)
{
    // Zone from the longitude, computed without overflow for any input.
    const double zoneReal = std::floor((longitude + 180.0) / 6.0) + 1.0;
    int zone = Converters::toInt(zoneReal);
    if (longitude == 180.0) {
        zone = 60;
    }
    if (latitude >= 56.0 && latitude < 64.0 && longitude >= 3.0 && longitude < 12.0) {
        zone = 32;
    }
    if (latitude >= 72.0 && latitude < 84.0) {
        if (longitude >= 0.0 && longitude < 9.0) {
            zone = 31;
        } else if (longitude >= 9.0 && longitude < 21.0) {
            zone = 33;
        } else if (longitude >= 21.0 && longitude < 33.0) {
            zone = 35;
        } else if (longitude >= 33.0 && longitude < 42.0) {
            zone = 37;
        }
    }
    return zone;
}

void GeoPoint::computeLatLonToUTMRef()
{
    const int zone = utmZoneOf(lat, lon);
    const double phi = lat * kDegToRad;
    utmFromTrig(zone, std::sin(phi), std::cos(phi));
}

void GeoPoint::computeUTMAndCartesian()
{
    const double phi = lat * kDegToRad;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    utmFromTrig(utmZoneOf(lat, lon), sinPhi, cosPhi);
    if (lat >= 1000.0) {
        return;
    }
    // The Cartesian form takes its angle as pi * lat / 180; where that is the same double as
    // the UTM one, its sine and cosine are reused (identical results, one sincos fewer per
    // line read from a log).
    if (kPi * lat / 180.0 != phi) {
        computeCartesian();
        return;
    }
    const double lambda = kPi * lon / 180.0;
    myZ = ER * sinPhi;
    const double p = ER * cosPhi;
    myX = p * std::cos(lambda);
    myY = p * std::sin(lambda);
}

void GeoPoint::utmFromTrig(int zone, double sinPhi, double cosPhi)
{
    const double a = RefEll::WGS84.maj;
    const double e2 = RefEll::WGS84.ecc;
    const double ep2 = e2 / (1.0 - e2);
    uTMLonZone = zone;
    const double lon0 = static_cast<double>((static_cast<std::int64_t>(zone) - 1) * 6 - 180 + 3);
    uTMLatZone = getUTMLatitudeZoneLetter(lat);

    const double phi = lat * kDegToRad;
    const double lambda = lon * kDegToRad;
    const double lambda0 = lon0 * kDegToRad;
    const double tanPhi = sinPhi / cosPhi;
    // Multiple angles from the identities: the same values to rounding, a third of the cost
    // (this runs for every line read from a log).
    const double sin2Phi = 2.0 * sinPhi * cosPhi;
    const double cos2Phi = cosPhi * cosPhi - sinPhi * sinPhi;
    const double sin4Phi = 2.0 * sin2Phi * cos2Phi;
    const double cos4Phi = cos2Phi * cos2Phi - sin2Phi * sin2Phi;
    const double sin6Phi = sin4Phi * cos2Phi + cos4Phi * sin2Phi;

    const double n = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    const double t = tanPhi * tanPhi;
    const double c = ep2 * cosPhi * cosPhi;
    const double aa = cosPhi * (lambda - lambda0);
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double m = a *
        ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * phi -
            (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * sin2Phi +
            (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * sin4Phi - (35.0 * e6 / 3072.0) * sin6Phi);
    const double a2 = aa * aa;
    const double a3 = a2 * aa;
    const double a4 = a3 * aa;
    const double a5 = a4 * aa;
    const double a6 = a5 * aa;

    uTMEasting = kUtmScale * n *
            (aa + (1.0 - t + c) * a3 / 6.0 + (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * ep2) * a5 / 120.0) +
        kFalseEasting;
    uTMNorthing = kUtmScale *
        (m +
            n * tanPhi *
                (a2 / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 / 24.0 +
                    (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * ep2) * a6 / 720.0));
    if (lat < 0) {
        uTMNorthing += kFalseNorthingSouth;
    }
}

void GeoPoint::computeUTMtoLatLng()
{
    const double a = RefEll::WGS84.maj;
    const double e2 = RefEll::WGS84.ecc;
    const double ep2 = e2 / (1.0 - e2);
    const double rootE = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - rootE) / (1.0 + rootE);

    const double x = uTMEasting - kFalseEasting;
    double y = uTMNorthing;
    const double lon0 = static_cast<double>((static_cast<std::int64_t>(uTMLonZone) - 1) * 6 - 180 + 3);
    if (uTMLatZone < 'N') {
        y -= kFalseNorthingSouth;
    }
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double m = y / kUtmScale;
    const double mu = m / (a * (1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0));
    const double e1_2 = e1 * e1;
    const double e1_3 = e1_2 * e1;
    const double e1_4 = e1_3 * e1;
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu) +
        (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu) + (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu);
    const double sinPhi1 = std::sin(phi1);
    const double cosPhi1 = std::cos(phi1);
    const double tanPhi1 = std::tan(phi1);
    const double w = 1.0 - e2 * sinPhi1 * sinPhi1;
    const double n1 = a / std::sqrt(w);
    const double t1 = tanPhi1 * tanPhi1;
    const double c1 = ep2 * cosPhi1 * cosPhi1;
    const double r1 = a * (1.0 - e2) / std::pow(w, 1.5);
    const double d = x / (n1 * kUtmScale);
    const double d2 = d * d;
    const double d3 = d2 * d;
    const double d4 = d3 * d;
    const double d5 = d4 * d;
    const double d6 = d5 * d;

    lat = kRadToDeg *
        (phi1 -
            (n1 * tanPhi1 / r1) *
                (d2 / 2.0 - (5.0 + 3.0 * t1 + 10.0 * c1 - 4.0 * c1 * c1 - 9.0 * ep2) * d4 / 24.0 +
                    (61.0 + 90.0 * t1 + 298.0 * c1 + 45.0 * t1 * t1 - 252.0 * ep2 - 3.0 * c1 * c1) * d6 / 720.0));
    lon = lon0 +
        kRadToDeg *
            ((d - (1.0 + 2.0 * t1 + c1) * d3 / 6.0 +
                 (5.0 - 2.0 * c1 + 28.0 * t1 - 3.0 * c1 * c1 + 8.0 * ep2 + 24.0 * t1 * t1) * d5 / 120.0) /
                cosPhi1);
}

char GeoPoint::getUTMLatitudeZoneLetter(double latitude)
{
    if (latitude >= 72.0 && latitude <= 84.0) {
        return 'X';
    }
    if (latitude < -80.0 || !(latitude < 72.0)) {
        return 'Z';
    }
    static constexpr char kBands[] = "CDEFGHJKLMNPQRSTUVW"; // from -80, 8 degrees each
    const int index = static_cast<int>(std::floor((latitude + 80.0) / 8.0));
    return kBands[index < 0 ? 0 : (index > 18 ? 18 : index)];
}

std::string GeoPoint::toString() const
{
    return "(" + Converters::doubleToString(lat) + "," + Converters::doubleToString(lon) + ")";
}

std::string GeoPoint::toLatLonString() const
{
    return "(" + Converters::doubleToString(lat) + ", " + Converters::doubleToString(lon) + ")";
}

std::string GeoPoint::toUTMString() const
{
    return std::to_string(uTMLonZone) + uTMLatZone + " " + Converters::doubleToString(uTMEasting) + " " +
        Converters::doubleToString(uTMNorthing);
}

std::string GeoPoint::ddmmssLat() const
{
    return Converters::ddmmss(lat, Converters::DDMMSS_LAT);
}

std::string GeoPoint::ddmmssLon() const
{
    return Converters::ddmmss(lon, Converters::DDMMSS_LON);
}

std::string GeoPoint::formatAlt(const UnitSystem& units) const
{
    return Converters::formatAltitude(altSeaLevel, units);
}

int GeoPoint::formatPositionFields(std::span<char> buf) const
{
    // The caller guarantees POINT_LINE_LENGTH bytes: every field has a fixed width.
    int i = Converters::writeDblInBuffer(buf, 0, 9, 6, lat);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeDblInBuffer(buf, i, 10, 6, lon);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeDblInBuffer(buf, i, 7, 1, altSeaLevel);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeIntInBuffer(buf, i, 2, uTMLonZone);
    buf[static_cast<std::size_t>(i++)] = uTMLatZone;
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeDblInBuffer(buf, i, 9, 2, uTMEasting);
    buf[static_cast<std::size_t>(i++)] = ',';
    return Converters::writeDblInBuffer(buf, i, 10, 2, uTMNorthing);
}

int GeoPoint::formatInBuffer(std::span<char> buf)
{
    if (buf.size() < static_cast<std::size_t>(POINT_LINE_LENGTH)) {
        return 0;
    }
    if (lat >= dummyAng) {
        computeLatLonAlt();
    }
    computeLatLonToUTMRef();
    const int i = formatPositionFields(buf);
    buf[static_cast<std::size_t>(i)] = '\n';
    return i + 1;
}

bool GeoPoint::readFromLogLine(std::string_view line)
{
    // Latitude, longitude, altitude, zone, easting, northing, and any further fields, ignored.
    // The zone and the UTM fields are recomputed, but each one there must still be what its
    // place holds; missing or empty ones after the position read as 0.
    std::string_view f[7];
    const std::size_t n = std::min<std::size_t>(NumberField::split(line, f), 6);
    double values[6] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 3 || (i >= 2 && f[i].empty())) {
            continue;
        }
        const double limit = i == 0 ? 90.0 : i == 1 ? 180.0 : MAX_FIELD_VALUE;
        const auto v = NumberField::decimal(f[i], -limit, limit);
        if (!v) {
            return false;
        }
        values[i] = *v;
    }
    if (n < 2) {
        return false;
    }
    lat = values[0];
    lon = values[1];
    altSeaLevel = values[2];
    computeUTMAndCartesian();
    return true;
}

} // namespace roamtrace::gpsutils
