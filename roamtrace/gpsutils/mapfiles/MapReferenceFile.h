#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

// The map reference file (".mpr") beside a map image: the image's name, its size, the chosen
// pair and the reference points, one 46-byte line each. Reading and writing only; what the
// points mean is CalibratedMap's business. Standard C++ only (fuzzed with the core).
//
//   town.png
//   2048,1536
//   3,2,0
//    48.858222, 002.294500, 0000.00, 00123, 00456
//   grid,EPSG:32631
//
// The last line is there only when every point's position was given in one projected grid
// (their gridCode): the map is then fitted in that grid's plane. A reader that knows only the
// point lines stops before it; the grid values themselves are derived from the positions.
class MapReferenceFile {
public:
    static constexpr std::string_view REFEXTENSION = ".mpr";
    static constexpr std::uintmax_t MAXFILESIZE = 64u << 20; // bytes; far above any real one
    // Points read at most: the best-pair search and every draw go over all of them, and a
    // real calibration needs a handful. Further point lines are named as ignored.
    static constexpr std::int32_t MAXPOINTS = 1000;
    static constexpr std::int32_t MAXSIDE = 1 << 20; // pixels of an image side
    static constexpr std::string_view GRIDLINEPREFIX = "grid,EPSG:";

    // The gridCode every point shares; 0 when they differ, for none, or for no points.
    static std::int32_t commonGridCode(std::span<const MapReferencePoint> points);

    // The reference file path of an image path: everything from the name's last full stop
    // replaced by ".mpr" (appended when the name has none). A ".mpr" path gives itself back.
    static std::string referenceFileName(std::string_view imagePath);

    // Parses the text of a reference file. A problem with its line ("line N: reason") for
    // anything that is not one: bytes that are no text, a heading line that is missing or
    // malformed, a size outside 1..MAXSIDE, a negative count. Then nothing is read (points
    // empty, linesRead 0). A carriage return before a line feed is ignored. Of the point lines
    // announced, those present are read up to MAXPOINTS; what is left out is named in notice.
    // A grid line right after every announced point line gives each point its gridCode (0
    // otherwise). A point line that is not one (five strict numbers, a position within -90..90,
    // -180..180, a pixel inside the declared size) is skipped, never moved: its number is kept
    // in skippedLines and the chosen pair's indexes follow the points that remain.
    [[nodiscard]] Result<void> parse(std::string_view text);
    // Reads and parses a file. A problem naming the file ("FILE: reason") when it cannot be
    // read (absent, unreadable, not a regular file or too large) or is refused by parse().
    [[nodiscard]] Result<void> read(const std::filesystem::path& file);

    // "line 5 skipped: ..." for the skipped point lines; empty when none was.
    std::string describeSkipped() const;

    // The lines that were not read, so that a file rewritten from what was read would lose
    // them: the skipped point lines, and the lines after the last one read (past MAXPOINTS,
    // or past the count on line 3). Empty when the file was read whole.
    std::string describeUnread() const;
    bool readWhole() const { return skippedLines.empty() && unreadFirst == 0; }

    // The file's bytes.
    std::string format() const;
    // Writes atomically (temporary file, sync, rename). An existing file that cannot be
    // written is left alone: a problem, nothing written. A problem on any failure.
    [[nodiscard]] Result<void> write(const std::filesystem::path& file) const;

    std::string notice; // what was read only in part, or empty
    std::vector<int> skippedLines; // 1-based numbers of point lines that were not read
    int unreadFirst = 0; // 1-based first and last lines holding text after the last line read
    int unreadLast = 0; // (0 when none)
    int linesRead = 0; // of the three heading lines
    std::string imageName; // line 1, blanks around it removed
    std::int32_t width = -1; // pixels
    std::int32_t height = -1;
    std::int32_t pointCount = 0; // line 3 as read; format() writes points.size()
    std::int32_t idxRP1 = -1;
    std::int32_t idxRP2 = -1;
    std::vector<MapReferencePoint> points;
};

} // namespace roamtrace::gpsutils
