#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

namespace roamtrace::gpsutils {

// One key of the settings file "roamtrace.ini": its tag, the kind of its value, the default
// and when its line is written. TABLE lists every key in the order the file is written;
// OptionsFileReader reads by it and OptionsFileWriter writes by it, so a key is added in one
// place.
struct OptionsKey {
    enum class Type {
        Path, // text, trimmed; a relative default lies in the program directory (also a plain word)
        Integer, // decimal integer in [min, max]
        Number, // decimal number in [min, max]
        PortOptions, // SerialPortOptions' text form
        TracerWord, // "RECORDING", "HOLD", "PAUSED" or "OFF", in any case
    };
    enum class Written {
        Always,
        WhenSet, // only once a value was read or set (and, for a path, is not empty)
        WhenNotNegative, // an index: only when it names an item
    };

    // Indexes into TABLE.
    enum Id : std::size_t {
        MAPS,
        LOG,
        LASTWAYPOINTS,
        LASTWAYPOINTSITEM,
        NAVIGATIONLASTSTATUS,
        LASTNEXT,
        LASTSELECTED,
        MINDISTANCE,
        UNITSINDEX,
        GPS,
        LAST,
        TRACERSTATUS,
        COORDINATES,
        ONLINEMAP,
        OFFROUTEDISTANCE,
        OFFROUTEINTERVAL,
        OFFROUTEHDOP,
        COUNT
    };

    static constexpr double NOLIMIT = std::numeric_limits<double>::infinity();

    std::string_view tag; // "MinDistance=", exact and case-sensitive at the line's start
    Type type;
    bool trimmed; // blanks around the value are dropped before reading it
    std::string_view defaultText; // the value when no line gives one; "" with WhenSet for none
    Written written;
    double min = -NOLIMIT; // Integer and Number only
    double max = NOLIMIT;

    static const std::array<OptionsKey, COUNT> TABLE;
};

} // namespace roamtrace::gpsutils
