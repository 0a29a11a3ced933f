#pragma once

#include "roamtrace/gpsutils/GeoPoint.h"
#include "roamtrace/gpsutils/TrackPoint.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

class TrackRecord;

// Turns the lines of a track log into the points of a TrackRecord, one line at a time, so
// that a file is read in large blocks without holding it whole. Used by TrackRecord's readers.
class TrackLogReader {
public:
    TrackLogReader(TrackRecord& tr, int option);

    // One line without its line feed (a carriage return before it is dropped here).
    // terminated is false for a last line that had no line feed. False when the line is
    // refused: the record is then empty and reading must stop.
    bool addLine(std::string_view line, bool terminated);
    // After the last line: the whole-file steps. False when the result is absent.
    bool finish();

    // Feeds every line of text; the result of finish().
    static bool readText(std::string_view text, TrackRecord& tr, int option);
    // What a file read tells besides its result.
    struct FileReport {
        std::string error;           // why the file could not be opened or read; empty otherwise
        int errorNumber = 0;         // the system's error number of that failure
        std::size_t refusedLine = 0; // the 1-based line that was refused; 0 when none was
        std::function<void(std::uint64_t bytesRead)> onBlock; // after each block, when set
    };
    // Reads a file in large blocks; false with *error set when it cannot be read.
    static bool readFile(const std::filesystem::path& file, TrackRecord& tr, int option,
                         std::string* error);
    static bool readFile(const std::filesystem::path& file, TrackRecord& tr, int option,
                         FileReport& report);

private:
    // Whether an unterminated last line still holds all the fields of its kind.
    bool isComplete(std::string_view line, bool trackLine) const;
    bool fail();

    TrackRecord& myRecord;
    int myOption;
    bool myAllTrackLines = true;
    bool myLastWasTrackLine = false;
    double myPrevDuration = 0.0; // s, of the previous track line
    TrackPoint myScratchTrack;
    GeoPoint myScratchPoint;
};

} // namespace roamtrace::gpsutils
