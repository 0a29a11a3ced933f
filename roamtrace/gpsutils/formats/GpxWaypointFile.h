#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

class TrackRecord;

// A GPX file opened as a waypoint list: one of its tracks, routes, or its waypoints becomes
// the list, its points in order. scan() tells what the file offers; with more than one
// choice the caller asks the user which, then load()s it.
class GpxWaypointFile {
public:
    enum class Source { Track, Route, Waypoints };

    struct Choice {
        Source source = Source::Track;
        std::string name; // the track's or route's <name>, empty when it has none
        std::size_t points = 0; // every segment of a track together
        // How the user sees it: the name, else "Track 2", "Route 1" or "Waypoints",
        // with the number of points.
        std::string label() const;
        std::size_t ordinal = 0; // 1-based, among the file's tracks or among its routes
    };

    // The choices of a GPX file: its tracks and routes in file order, then its waypoints
    // when there are any. A problem (naming the file and line) when the file cannot be read;
    // an empty list when it holds no point.
    [[nodiscard]] static Result<std::vector<Choice>> scan(const std::filesystem::path& file);
    // Reads choice (an index into scan's list) into tr as plain points, replacing its
    // points. A problem when the file cannot be read or has no such choice; tr is then as it was.
    [[nodiscard]] static Result<void> load(const std::filesystem::path& file, std::size_t choice, TrackRecord& tr);
};

} // namespace roamtrace::gpsutils
