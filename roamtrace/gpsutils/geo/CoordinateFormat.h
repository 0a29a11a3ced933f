#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// How a position is written: in degrees (three forms) or in a grid, with the grid's own
// precision. A value type; its name is the settings' and the tools' word for it.
struct CoordinateFormat {
    enum class Kind {
        DMS, // 48°51'28.79"N 002°17'40.20"E
        Degrees, // 48.858000°N 2.294500°E
        DegreesMinutes, // 48°51.4800'N 2°17.6700'E
        UTM, // 32T 0412345 5123456 (UPS: Z 2000000 2000000)
        MGRS, // 32TMN 12345 23456, 1 to 5 digits each
        OSGB, // TQ 30000 80000, the British National Grid by its letters
        OSGBNumeric, // 530000 180000, the same grid in metres
        LV95, // 2600000 1200000, Switzerland
        EPSG, // any projected grid by its EPSG code, in its metres
    };

    Kind kind = Kind::DMS;
    int digits = 5; // MGRS and OSGB letters: digits of each of easting and northing, 1 (10 km) to 5 (1 m)
    int epsg = 0; // EPSG only

    // The EPSG code of the projected grid a kind stands on: 27700, 2056, epsg; 0 for degrees,
    // UTM and MGRS (GeographicLib's own).
    int gridCode() const;
    // Whether positions are written as a grid's plain easting and northing in metres.
    bool isNumericGrid() const { return kind == Kind::OSGBNumeric || kind == Kind::LV95 || kind == Kind::EPSG; }

    // "dms", "deg", "dm", "utm", "mgrs" (1 m) or "mgrs10m" .. "mgrs10km", "osgb" (1 m) or
    // "osgb10m" .. "osgb10km", "osgbnum", "lv95", "EPSG:N".
    std::string name() const;
    // Words for a menu: "UTM/UPS", "MGRS 100 m", "EPSG:3035".
    std::string label() const;
    // A name as name() writes it, in any case; none for another text or an EPSG code out of
    // 1..999999.
    static std::optional<CoordinateFormat> fromName(std::string_view name);

    // "1 m", "10 m", .. "10 km": the side of a grid square of that many digits.
    static std::string squareSide(int digits);

    bool operator==(const CoordinateFormat&) const = default;
};

} // namespace roamtrace::gpsutils
