#include "roamtrace/gpsutils/io/UnitSystem.h"

#include <array>

namespace roamtrace::gpsutils {

namespace {

// International yard and pound (1959): 1 ft = 0.3048 m exactly, 1 mi = 5280 ft.
constexpr std::array<UnitSystem, UnitSystem::COUNT> kSystems = { {
    { UnitSystem::METRIC, "metric", " km/h, m", "km", 1000.0, "km/h", 1.0, "m", 1.0, 1000.0 },
    { UnitSystem::NAUTICAL, "nautical", "  Kt, Nm", "Nm", 1852.0, "Kt", 1.852, "m", 1.0, 0.0 },
    { UnitSystem::IMPERIAL, "imperial", " mph, ft", "mi", 1609.344, "mph", 1.609344, "ft", 0.3048, 1609.344 },
} };

} // namespace

const UnitSystem& UnitSystem::of(int index)
{
    return index >= 0 && index < COUNT ? kSystems[static_cast<std::size_t>(index)] : kSystems[METRIC];
}

std::optional<int> UnitSystem::indexOf(std::string_view name)
{
    for (const UnitSystem& u : kSystems) {
        if (u.name == name)
            return u.index;
    }
    return std::nullopt;
}

} // namespace roamtrace::gpsutils
