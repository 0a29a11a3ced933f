#pragma once

#include "roamtrace/gpsutils/SerialPortOptions.h"

#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// The settings file's lines turned into values, without Qt, so that the reader of this outside
// input can be fuzzed on its own. Every field is set only when its key was read; a later line
// of the same key wins. Texts are the file's bytes (UTF-8).
struct OptionsFileReader {
    std::optional<SerialPortOptions> portOptions; // "GPS="
    std::optional<std::string> mapDir;                      // "Maps=", trimmed
    std::optional<std::string> logFile;                     // "Log=", trimmed
    std::optional<std::string> lastWaypoints;               // "LastWaypoints=", trimmed; "" for none
    std::optional<int> lastNext;                            // "LastNext="
    std::optional<int> lastSelected;                        // "LastSelected="
    std::optional<double> minDistance;                      // "MinDistance=", metres
    std::optional<int> units;                               // "UnitsIndex="
    std::optional<int> lastPanel;                           // "Last="
    std::optional<int> navigationState;                     // "NavigationLastStatus="
    std::optional<std::string> tracerStatus;                // "TracerStatus=": HOLD, OFF, PAUSED or RECORDING
    // The 1-based line that stopped reading (a bad number or port text); 0 when none did.
    int badLine = 0;

    // Reads every line of text in order; a value that is not a number stops reading, keeping the
    // values read before it. Returns false when a line stopped it.
    bool read(std::string_view text);

    // A decimal integer or number, the whole text ("+" allowed); nullopt otherwise.
    static std::optional<int> parseInt(std::string_view text);
    static std::optional<double> parseDouble(std::string_view text);
    // Without leading and trailing ASCII white space.
    static std::string_view trimmed(std::string_view text);
};

} // namespace roamtrace::gpsutils
