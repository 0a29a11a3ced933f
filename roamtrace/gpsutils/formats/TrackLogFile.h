#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace roamtrace::gpsutils {

// A TrackRecord's track log file: reading it (TrackLogReader) and writing it (ExporterToCSV).
// Free functions of the file formats, so that the track model depends on no file format.

// Reads a track log file into tr (emptied first) with one of TrackRecord's OPTION_ values.
// A problem for "absent": the file cannot be read ("Cannot open FILE: reason") or no point was
// read ("FILE: no point in it"); tr is then empty. A line that cannot be read (a position out
// of range) is skipped; TrackLogReader tells which. Nothing is shown here.
//
// A carriage return before a line feed is ignored, blank lines are skipped, and a last line
// without a line feed that misses fields of its kind (a write cut off by a crash) is dropped.
[[nodiscard]] Result<void> readLogFile(const std::filesystem::path& file, TrackRecord& tr, int option);
// As above into a new record.
[[nodiscard]] Result<std::unique_ptr<TrackRecord>> readLogFile(const std::filesystem::path& file, int option);
// As readLogFile, on the bytes of a log already in memory: a problem only when no point was read.
[[nodiscard]] Result<void> readLogText(std::string_view text, TrackRecord& tr, int option);

// Writes every point of tr as one line: to a temporary file beside file, renamed over file
// once every line is written. A problem naming the file on failure (file then unchanged).
[[nodiscard]] Result<void> writeLogFile(const TrackRecord& tr, const std::filesystem::path& file);

} // namespace roamtrace::gpsutils
