#include "roamtrace/gpsutils/settings/OptionsKey.h"

namespace roamtrace::gpsutils {

using T = OptionsKey::Type;
using W = OptionsKey::Written;

// No tag is the beginning of another ("Last=" needs its "=" right after "Last"), so a line
// belongs to at most one key whatever the order.
const std::array<OptionsKey, OptionsKey::COUNT> OptionsKey::TABLE = { {
    { "Maps=", T::Path, true, "maps", W::Always }, { "Log=", T::Path, true, "tmp.txt", W::Always },
    { "LastWaypoints=", T::Path, true, "", W::WhenSet },
    // Which track, route or waypoint set of a GPX file "LastWaypoints=" names was chosen, from 0.
    { "LastWaypointsItem=", T::Integer, true, "-1", W::WhenNotNegative, -1.0, 2147483647.0 },
    { "NavigationLastStatus=", T::Integer, false, "", W::WhenSet, -2147483648.0, 2147483647.0 },
    { "LastNext=", T::Integer, true, "-1", W::WhenNotNegative, -2147483648.0, 2147483647.0 },
    { "LastSelected=", T::Integer, true, "-1", W::WhenNotNegative, -2147483648.0, 2147483647.0 },
    { "MinDistance=", T::Number, true, "50.0", W::Always, 0.0, NOLIMIT }, // metres
    { "UnitsIndex=", T::Integer, false, "0", W::Always, -2147483648.0, 2147483647.0 }, // 0 km and m, 1 knots and Nm
    { "GPS=", T::PortOptions, false, "{name=COM6:,rate=auto,bits=8,parity=0,stop=1}", W::Always },
    { "Last=", T::Integer, false, "1", W::Always, 0.0, 4.0 }, // panel code; Options
    { "TracerStatus=", T::TracerWord, true, "OFF", W::Always },
    // CoordinateFormat's name ("mgrs", "EPSG:2056"); a file without it shows degrees, minutes
    // and seconds, and gains the line only once another format is chosen.
    { "Coordinates=", T::Path, true, "", W::WhenSet },
    // The online tile source Navigate shows, by its name; a file without it shows none, and
    // gains the line only once one is chosen.
    { "OnlineMap=", T::Path, true, "", W::WhenSet },
    // The off-route alarm (OffRouteAlarm's defaults): written once read, or once the user sets
    // another value than the default, so that an older file stays as it was.
    { "OffRouteDistance=", T::Number, true, "50.0", W::WhenSet, 10.0, 2000.0 }, // m
    { "OffRouteInterval=", T::Number, true, "30.0", W::WhenSet, 0.0, 3600.0 }, // s, 0 sounds once
    { "OffRouteHdop=", T::Number, true, "5.0", W::WhenSet, 1.0, 50.0 }, // fixes above it not counted
} };

} // namespace roamtrace::gpsutils
