#pragma once

#include "roamtrace/gpsutils/io/Problem.h"
#include "roamtrace/gpsutils/settings/OptionsValues.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

// Reads the settings file "roamtrace.ini" by the key table (OptionsKey). Every line is read:
// a line whose value its key cannot take leaves that key as it was (its default unless an
// earlier line set it) and adds a warning naming the line; a later line of the same key wins.
// Lines of no known key (another version's keys, "#" comments) are kept, in order, for the
// writer to put back.
class OptionsFileReader {
public:
    // The largest settings file read; anything larger is not a settings file.
    static constexpr std::size_t MAXSIZE = 1 << 20;

    explicit OptionsFileReader(const std::filesystem::path& programDirectory = {}) : values(programDirectory) { }

    OptionsValues values;
    std::vector<std::string> keptLines; // without their line ends
    // One per problem, with its line: "line 5: "MinDistance=2O": ..."; readFile() adds the file.
    std::vector<Problem> warnings;
    // False when the file exists but was not read (not a regular file, too large, unreadable):
    // it is then not the program's to replace.
    bool mayOverwrite = true;

    // Reads the lines of text; false when a line was refused.
    [[nodiscard]] bool read(std::string_view text);
    // Reads a settings file that is a regular file of at most MAXSIZE bytes; never blocks on
    // a special file. False when the file is missing (without a warning), cannot be read or a
    // line was refused (with warnings).
    [[nodiscard]] bool readFile(const std::filesystem::path& file);

    // Without leading and trailing ASCII white space.
    static std::string_view trimmed(std::string_view text);
};

} // namespace roamtrace::gpsutils
