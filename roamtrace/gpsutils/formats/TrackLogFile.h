#pragma once

#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// A TrackRecord's track log file: reading it (TrackLogReader) and writing it (ExporterToCSV).
// Free functions of the file formats, so that the track model depends on no file format.

// Reads a track log file into tr (emptied first) with one of TrackRecord's OPTION_ values.
// Returns false for "absent": the file cannot be read or no point was read; tr is then empty. A
// line that cannot be read (a position out of range) is skipped; TrackLogReader tells which.
// When the file cannot be opened or read, a reason for the user is put in *error (nothing is
// shown here); the other cases leave *error as it is.
//
// A carriage return before a line feed is ignored, blank lines are skipped, and a last line
// without a line feed that misses fields of its kind (a write cut off by a crash) is dropped.
[[nodiscard]] bool readLogFile(
    const std::filesystem::path& file, TrackRecord& tr, int option, std::string* error = nullptr);
// As above into a new record; nullptr for absent.
[[nodiscard]] std::unique_ptr<TrackRecord> readLogFile(
    const std::filesystem::path& file, int option, std::string* error = nullptr);
// As readLogFile, on the bytes of a log already in memory (which cannot fail to be read:
// error is left as it is).
[[nodiscard]] bool readLogText(std::string_view text, TrackRecord& tr, int option, std::string* error = nullptr);

// Writes every point of tr as one line: to a temporary file beside file, renamed over file
// once every line is written. False on failure (file unchanged, reason in *error when given).
[[nodiscard]] bool writeLogFile(const TrackRecord& tr, const std::filesystem::path& file, std::string* error = nullptr);

} // namespace roamtrace::gpsutils
