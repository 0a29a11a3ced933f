#pragma once

#include "roamtrace/gpsutils/io/UnitSystem.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

class GeoDirection;
class MeasuredPoint;
class TrackPoint;

// A position on the Earth in up to three cached forms: geographic (degrees), Cartesian on a
// sphere of radius ER (metres) and UTM on WGS84 (metres). A form is derived from another on
// demand when its marker says it is missing, and then cached in the point, which is why the
// operations that need a form are not const.
//
// Distances are chords through the sphere, never arcs. UTM agrees with GeographicLib within
// 2 mm inside 3 degrees of the zone's central meridian (see the tests' reference table).
class GeoPoint {
public:
    static constexpr double ER = 6366707.0; // sphere radius, m: 1' of arc = 1852.0 m
    static constexpr double dummyCoord = 1.0E10; // Cartesian form not computed
    static constexpr double dummyAng = 1.0E10; // geographic form not set
    static constexpr int POINT_LINE_LENGTH = 60; // bytes of a point line, line feed included
    static constexpr int LINE_BUFFER_SIZE = 256; // enough for any log line
    // The largest magnitude a fixed-width field of a log line holds besides the position.
    static constexpr double MAX_FIELD_VALUE = 1.0E10;

    GeoPoint();
    GeoPoint(double latDeg, double lonDeg, double altMetres = -1.0);
    GeoPoint(const GeoPoint&) = default;
    GeoPoint& operator=(const GeoPoint&) = default;
    virtual ~GeoPoint() = default;

    virtual void initialise();

    double getLat(); // degrees; derived from the Cartesian form when not set
    double getLon();
    bool hasLatLon() const { return lat < dummyAng; }
    bool hasCartesian() const { return myX < dummyCoord; }
    bool hasUTM() const { return uTMLonZone >= 0; }
    // A new geographic form: the Cartesian and UTM forms of the old position are dropped, to
    // be derived again (computeCartesian, computeLatLonToUTMRef). The altitude stays.
    void setPosition(double latDeg, double lonDeg);
    // Whether the altitude was received: -1 marks one that was not (an RMC-only receiver).
    bool hasAltitude() const { return altSeaLevel != -1.0 && std::isfinite(altSeaLevel); }

    // A new point of the same class with the same fields.
    virtual std::unique_ptr<GeoPoint> getCopy() const;
    // Copies the fields that both points have, when o is of a class this point can take
    // (see the subclasses); otherwise nothing happens.
    virtual void copyFrom(const GeoPoint& o);

    double distance(GeoPoint& p); // chord, m
    double headingTo(GeoPoint& p); // degrees 0..360
    // Chord from this point to pTo, written into dest and returned.
    GeoDirection& directionTo(GeoPoint& pTo, GeoDirection& dest);
    // This point displaced by c1*d1 + c2*d2 (metres), written into dest and returned; with
    // setAlt0 dest is brought back onto the sphere. dest gets its Cartesian and geographic
    // forms; its UTM form is marked missing, never left from its previous position.
    GeoPoint& moveBy(
        bool setAlt0, const GeoDirection& d1, double c1, const GeoDirection& d2, double c2, GeoPoint& dest);
    // East and north offsets (m) of this point from orig into dest[0], dest[1]. orig must
    // have its Cartesian form; dNorth, dEast are orig's unit vectors.
    void coordinatesIn(
        const GeoPoint& orig, const GeoDirection& dNorth, const GeoDirection& dEast, std::span<double> dest);

    void computeCartesian();
    void computeLatLonAlt(); // altitude becomes 0
    void computeLatLonToUTMRef(); // geographic -> UTM fields
    void computeUTMtoLatLng(); // UTM fields -> lat, lon
    // computeLatLonToUTMRef() then computeCartesian(), with the same results, sharing the
    // latitude's sine and cosine where both forms use the same angle.
    void computeUTMAndCartesian();
    static char getUTMLatitudeZoneLetter(double latitude);
    // The UTM zone (1..60 for longitudes -180..180, degrees) of a position, with the zones
    // widened for south-western Norway (32V) and Svalbard (31X, 33X, 35X, 37X).
    static int utmZoneOf(double latitude, double longitude);

    std::string toString() const; // "(lat,lon)"
    std::string toLatLonString() const; // "(lat, lon)"
    std::string toUTMString() const; // "31U 448251.59... 5411910.45..."
    std::string ddmmssLat() const;
    std::string ddmmssLon() const;
    std::string formatAlt(const UnitSystem& units) const;

    // Writes this point's log line at buf[0..] (a point line here, a track line in
    // TrackPoint) and returns its length, line feed included. buf needs LINE_BUFFER_SIZE.
    virtual int formatInBuffer(std::span<char> buf);
    // Reads a log line (without its line end); false, with nothing changed, when a field is
    // no number (NumberField) or out of range: the latitude within 90, the longitude within 180.
    [[nodiscard]] virtual bool readFromLogLine(std::string_view line);

    // Cheap kind tests, used where the log format and copies depend on the point's class.
    virtual MeasuredPoint* asMeasuredPoint() { return nullptr; }
    virtual const MeasuredPoint* asMeasuredPoint() const { return nullptr; }
    virtual TrackPoint* asTrackPoint() { return nullptr; }
    virtual const TrackPoint* asTrackPoint() const { return nullptr; }

    double altSeaLevel; // altitude above mean sea level, m; -1 unknown
    double lat; // degrees, north positive; dummyAng when not set
    double lon; // degrees, east positive
    double myX; // m, towards lat 0 lon 0; dummyCoord when not computed
    double myY; // m, towards lat 0 lon 90E
    double myZ; // m, towards the North Pole
    double uTMEasting; // m
    double uTMNorthing; // m, 10,000,000 false northing south of the equator
    char uTMLatZone; // band letter, ' ' when not computed
    std::int32_t uTMLonZone; // zone 1..60, -1 when not computed

protected:
    // Copies the ten GeoPoint fields.
    void copyGeoFields(const GeoPoint& o);
    // Writes the six fields shared by point and track lines (no line feed); returns the index
    // after them.
    int formatPositionFields(std::span<char> buf) const;

private:
    void resetGeo();
    void dropUTM(); // the UTM form marked missing
    void utmFromTrig(int zone, double sinPhi, double cosPhi);
};

} // namespace roamtrace::gpsutils
