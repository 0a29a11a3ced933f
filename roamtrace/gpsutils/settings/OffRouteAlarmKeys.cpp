#include "roamtrace/gpsutils/settings/OffRouteAlarmKeys.h"

#include "roamtrace/gpsutils/io/NumberField.h"
#include "roamtrace/gpsutils/settings/OptionsValues.h"

#include <cmath>

namespace roamtrace::gpsutils {

OffRouteAlarm::Settings OffRouteAlarmKeys::read(const OptionsValues& values)
{
    Settings settings;
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        myReadTexts[i].clear();
        if (!values.isSet(KEYS[i].id))
            continue;
        myReadTexts[i] = values.text(KEYS[i].id);
        settings.*KEYS[i].field = values.number(KEYS[i].id);
    }
    return settings;
}

std::optional<OptionsKey::Id> OffRouteAlarmKeys::write(const Settings& settings, OptionsValues& values) const
{
    const Settings defaults;
    std::optional<Id> refused;
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        const double value = settings.*KEYS[i].field;
        const std::string& read = myReadTexts[i];
        bool kept = true;
        if (!read.empty() && NumberField::decimal(read, -OptionsKey::NOLIMIT, OptionsKey::NOLIMIT) == value)
            kept = values.setFromLine(KEYS[i].id, read).ok(); // the caller words the refusal
        else if (!read.empty() || value != defaults.*KEYS[i].field)
            kept = values.setNumber(KEYS[i].id, value);
        if (!kept && !refused)
            refused = KEYS[i].id;
    }
    return refused;
}

std::string OffRouteAlarmKeys::refusal(Id key, double value)
{
    const OptionsKey& k = OptionsKey::TABLE[key];
    if (std::isfinite(value) && value >= k.min && value <= k.max)
        return {};
    return "a number from " + std::to_string(static_cast<long long>(k.min)) + " to " +
        std::to_string(static_cast<long long>(k.max));
}

} // namespace roamtrace::gpsutils
