#pragma once

#include <optional>
#include <string_view>

namespace roamtrace::gpsutils {

// A system of display units: what distances, speeds and heights are shown in. The systems are
// rows of one table, numbered as the settings key "UnitsIndex=" stores them; a display takes
// its row as a value and converts through the row's factors, never by naming a system.
struct UnitSystem {
    static constexpr int METRIC = 0; // kilometres, metres, km/h
    static constexpr int NAUTICAL = 1; // nautical miles, knots, metres
    static constexpr int IMPERIAL = 2; // statute miles, feet, miles per hour
    static constexpr int COUNT = 3;

    int index; // METRIC, NAUTICAL or IMPERIAL
    std::string_view name; // "metric", "nautical", "imperial": the tools' --units words
    std::string_view label; // the Options panel's choice: " km/h, m"
    std::string_view distanceUnit; // "km", "Nm", "mi"
    double metresPerDistanceUnit; // 1000, 1852, 1609.344
    std::string_view speedUnit; // "km/h", "Kt", "mph"
    double kmhPerSpeedUnit; // 1, 1.852, 1.609344
    std::string_view heightUnit; // altitudes, climbs and short distances: "m", "m", "ft"
    double metresPerHeightUnit; // 1, 1, 0.3048
    // Below this many metres a short distance is shown in height units ("350 m", "900 ft"),
    // above in distance units; 0: always in distance units (at sea, tenths of a mile).
    double shortBelowMetres;

    double distance(double metres) const { return metres / metresPerDistanceUnit; }
    double speed(double kmh) const { return kmh / kmhPerSpeedUnit; }
    double height(double metres) const { return metres / metresPerHeightUnit; }

    // The row of a stored index; an index that names no system (a newer program's, or junk)
    // gives the metric row, as earlier versions showed every index but 1.
    static const UnitSystem& of(int index);
    static const UnitSystem& metric() { return of(METRIC); }
    // The row named by a --units word ("metric", "nautical", "imperial"); none for another.
    static std::optional<int> indexOf(std::string_view name);
};

} // namespace roamtrace::gpsutils
