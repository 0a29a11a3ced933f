#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/formats/LineRanges.h"
#include "roamtrace/gpsutils/io/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

class TrackRecord;

// Turns the lines of a track log into points, one line at a time, so that a file is read in
// large blocks without holding it whole: into a TrackRecord (TrackRecord's readers), or to a
// sink that takes each point as it is read (the converter).
//
// A line that cannot be read (not a whole line of the log's fixed layout, TrackLogLayout: a
// position out of range, a field that is no number, junk) is skipped and counted, and every other line is still read; a strict reader refuses the whole log at
// such a line instead.
//
// A track starts at a track line whose duration is 0. The duration is written in whole
// seconds: a line of a track's first second (a receiver of more than one fix a second) gets
// its duration back from its time, so that a duration of exactly 0 marks the starts alone.
class TrackLogReader {
public:
    // Receives each point read; the point is the reader's scratch object, valid during the call.
    using PointSink = std::function<void(GeoPoint& point)>;
    // The line numbers of the first skipped lines kept for the report.
    static constexpr std::size_t SKIPPED_SHOWN = 5;

    TrackLogReader(TrackRecord& tr, int option, bool strict = false);
    explicit TrackLogReader(PointSink sink, bool strict = false);

    // One line without its line feed (a carriage return before it is dropped here).
    // terminated is false for a last line that had no line feed. False when a strict reader
    // refuses the line: the record is then empty and reading must stop.
    [[nodiscard]] bool addLine(std::string_view line, bool terminated);
    // A line too long to be a log line, whose bytes were not kept: skipped, or refused when strict.
    [[nodiscard]] bool addOverlongLine();
    // After the last line: the whole-file steps. False when no point was read.
    [[nodiscard]] bool finish();

    // Lines seen so far, the 1-based numbers of the first skipped ones and how many there were.
    std::size_t lineCount() const { return myLineNumber; }
    const std::vector<std::size_t>& firstSkippedLines() const { return mySkipped; }
    std::size_t skippedCount() const { return mySkippedCount; }
    std::size_t pointCount() const { return myPointCount; }
    // The skipped lines apart by why: NMEA sentences with a valid checksum (a receiver's data
    // written into the log), and every other one. The lines read as points.
    const LineRanges& sentenceLines() const { return mySentenceLines; }
    const LineRanges& unreadableLines() const { return myUnreadableLines; }
    const LineRanges& pointLines() const { return myPointLines; }

    // Feeds every line of text; a problem when no point was read (finish()).
    [[nodiscard]] static Result<void> readText(std::string_view text, TrackRecord& tr, int option);
    // What a file read tells besides its result.
    struct FileReport {
        int errorNumber = 0; // the system's error number when the file could not be opened or read
        std::size_t refusedLine = 0; // the 1-based line a strict reader refused; 0 when none was
        std::vector<std::size_t> firstSkippedLines; // see TrackLogReader
        std::size_t skippedCount = 0;
        LineRanges sentenceLines; // see TrackLogReader
        LineRanges unreadableLines;
        LineRanges pointLines;
        // After each block, when set; false stops the reading, which then fails with stopped set.
        std::function<bool(std::uint64_t bytesRead)> onBlock;
        bool stopped = false;
    };
    // Reads a file in large blocks into reader; a problem when it cannot be read, was refused,
    // was stopped or holds no point (report tells which). Memory stays bounded whatever the
    // file: a line longer than a block is skipped unread.
    [[nodiscard]] static Result<void> readFile(
        const std::filesystem::path& file, TrackLogReader& reader, FileReport& report);
    // Into tr, emptied on a problem.
    [[nodiscard]] static Result<void> readFile(const std::filesystem::path& file, TrackRecord& tr, int option);
    [[nodiscard]] static Result<void> readFile(
        const std::filesystem::path& file, TrackRecord& tr, int option, FileReport& report);

    // "lines 4, 9 and 12" or "7 lines (the first 4, 9, 12, 15, 20)", for messages.
    static std::string describeLines(const std::vector<std::size_t>& first, std::size_t count);
    // The lines of a file that a track log reader takes as points, such as those of a log among
    // a receiver's sentences; a problem when the file cannot be read.
    [[nodiscard]] static Result<LineRanges> findLogLines(const std::filesystem::path& file);

private:
    bool skip(std::string_view line = {});
    // A fix in the first second of a track gets its duration from its time (see the source).
    void restoreFirstSecond(TrackPoint& p);

    TrackRecord* myRecord = nullptr;
    PointSink mySink;
    int myOption = 0;
    bool isStrict = false;
    bool myAllTrackLines = true;
    bool myLastWasTrackLine = false;
    double myPrevDuration = 0.0; // s, of the previous track line, as written
    bool hasTrackStart = false;
    MeasuredPoint::Time myTrackStart{}; // of the last track line that started a track
    std::size_t myLineNumber = 0;
    std::size_t myPointCount = 0;
    std::size_t mySkippedCount = 0;
    std::vector<std::size_t> mySkipped;
    LineRanges mySentenceLines;
    LineRanges myUnreadableLines;
    LineRanges myPointLines;
    bool isClassifying = true; // skipped lines are told apart (findLogLines needs only points)
    TrackPoint myScratchTrack;
    GeoPoint myScratchPoint;
};

} // namespace roamtrace::gpsutils
