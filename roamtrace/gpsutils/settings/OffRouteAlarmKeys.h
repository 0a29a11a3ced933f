#pragma once

#include "roamtrace/gpsutils/model/OffRouteAlarm.h"
#include "roamtrace/gpsutils/settings/OptionsKey.h"

#include <array>
#include <optional>
#include <string>

namespace roamtrace::gpsutils {

class OptionsValues;

// The off-route alarm's settings keys ("OffRouteDistance=", "OffRouteInterval=",
// "OffRouteHdop="). A line read is written back as it was while its value stays; a key no
// line gave is written only once its value differs from the default, so that a file without
// the keys is written back unchanged.
class OffRouteAlarmKeys {
public:
    using Id = OptionsKey::Id;
    using Settings = OffRouteAlarm::Settings;

    // The keys, each with the field of Settings it holds.
    struct Key {
        Id id;
        double Settings::*field;
    };
    static constexpr std::array<Key, 3> KEYS{ { { Id::OFFROUTEDISTANCE, &Settings::distance },
        { Id::OFFROUTEINTERVAL, &Settings::interval }, { Id::OFFROUTEHDOP, &Settings::poorHdop } } };

    // The settings values holds: each key a line gave, else the default. Remembers the lines.
    Settings read(const OptionsValues& values);
    // Puts the keys to be written into values; the first key whose value is out of its range
    // (left unwritten), none when all were taken.
    [[nodiscard]] std::optional<Id> write(const Settings& settings, OptionsValues& values) const;
    // Why value cannot be key's ("a number from 10 to 2000"), empty when it can.
    [[nodiscard]] static std::string refusal(Id key, double value);

private:
    std::array<std::string, KEYS.size()> myReadTexts; // the values as read, empty for no line
};

} // namespace roamtrace::gpsutils
