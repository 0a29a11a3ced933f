#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/settings/OptionsValues.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Writes the settings file "roamtrace.ini" by the key table (OptionsKey): each key that its
// rule writes, in the table's order, then the lines of other keys and comments that the reader
// kept, each line ending in a line feed.
class OptionsFileWriter {
public:
    static std::string text(const OptionsValues& values, std::span<const std::string> keptLines = {});

    // Replaces file with text as a whole (a failure leaves the old file, and says why). Refuses
    // a file that exists and is read-only, not a regular file or larger than a settings file
    // can be.
    [[nodiscard]] static Result<void> writeFile(const std::filesystem::path& file, std::string_view text);
};

} // namespace roamtrace::gpsutils
