#pragma once

#include <filesystem>
#include <string>

namespace roamtrace::testing {

// The real receivers' logs of tests/fixtures/nmea, each NAME.log with NAME.expected.csv.
inline constexpr const char* RECEIVER_LOGS[] = {
    "bu353s4",
    "mt3339",
    "garmin-10x",
    "ublox-neo-m9n-nmea",
    "magellan-ec10",
    "firefly-II",
    "ublox-8",
    "saab-r4",
    "meinberg-gps164",
    "mr-350p",
    "beidou-bd",
    "quectel-eg25-g",
};

inline std::filesystem::path receiverLog(const std::string& name, const char* suffix = ".log")
{
    return std::filesystem::path(ROAMTRACE_SOURCE_DIR) / "tests" / "fixtures" / "nmea" / (name + suffix);
}

} // namespace roamtrace::testing
