#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace roamtrace::maputils {

class NavigationGuidance;
class WaypointList;

// Opens a file in Navigate: a track log as the waypoint list (WaypointFile), or a GPX file
// (GpxWaypointFile) whose route or waypoint set becomes the waypoint list and whose track
// becomes the followed route, its points no waypoints. Of a GPX file offering several, choose
// picks one from their labels ("Track 1 (523 points)"), or returns -1 to cancel; without a
// choose (a file opened again at start), the item chosen before when the file still has it,
// else the first track, else the first route, else the waypoints.
class NavigationFileOpener {
public:
    enum class Outcome { Waypoints, FollowedTrack, Cancelled, Failed };
    using Choose = std::function<int(const std::vector<std::string>& labels)>;

    // What was done; Failed with "FILE: reason" in error (the list then empty for a log).
    // item, when given: in, the item chosen before (-1 none); out, the item opened, -1 for a
    // file that offers only one.
    [[nodiscard]] static Outcome open(const std::filesystem::path& file, const Choose& choose, WaypointList& waypoints,
        NavigationGuidance& guidance, std::string& error, int* item = nullptr);
    static bool isGpx(const std::filesystem::path& file);
};

} // namespace roamtrace::maputils
