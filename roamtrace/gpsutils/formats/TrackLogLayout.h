#pragma once

#include <cstddef>
#include <string_view>

namespace roamtrace::gpsutils {

// The fixed layout of the two kinds of track log lines, as the writers make them: every field
// at its byte position with its width, a sign position (blank or "-") before each number, its
// decimal point in place, and the numbers that have a range inside it. A line of the log is
// taken only when it is whole in this layout: a line of anything else (an image, a receiver's
// NMEA, a line cut short) never becomes a point.
class TrackLogLayout {
public:
    static constexpr std::size_t POINT_LINE_WIDTH = 59; // without its line feed
    static constexpr std::size_t TRACK_LINE_WIDTH = 144; // without its line feed

    // A point line: exactly POINT_LINE_WIDTH bytes.
    static bool isPointLine(std::string_view line);
    // A track line: exactly TRACK_LINE_WIDTH bytes, or more when a comma follows them (fields
    // past the sixteenth are ignored).
    static bool isTrackLine(std::string_view line);
    // Whether the bytes could be the start of a line of either kind, cut short (the last line
    // of a log whose writing was interrupted).
    static bool isTornLine(std::string_view line);
};

} // namespace roamtrace::gpsutils
