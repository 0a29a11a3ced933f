/*
 * Decides what opening a file means for navigation and applies it to the waypoint list and the
 * guidance. A file that is not GPX goes straight into the list; a GPX file is scanned for its
 * items, one is picked, loaded, and handed on by its kind. The guidance is told last, once the
 * list or track it is to follow is ready, and a failure or cancellation returns before that.
 */
#include "roamtrace/maputils/model/NavigationFileOpener.h"

#include "roamtrace/gpsutils/formats/GpxWaypointFile.h"
#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/maputils/model/NavigationGuidance.h"
#include "roamtrace/maputils/model/WaypointList.h"

namespace roamtrace::maputils {

using gpsutils::GpxWaypointFile;

bool NavigationFileOpener::isGpx(const std::filesystem::path& file)
{
    // The name is tried first, so the content is examined only when the name does not settle it.
    return WaypointList::isGpxName(file) ||
        gpsutils::StreamKindDetector::detectFile(file).kind == gpsutils::StreamKindDetector::Kind::GPX;
}

NavigationFileOpener::Outcome NavigationFileOpener::open(const std::filesystem::path& file, const Choose& choose,
    WaypointList& waypoints, NavigationGuidance& guidance, std::string& error, int* item)
{
    // The earlier choice is saved before item is reset, so each early return, as well as a file
    // with a single item, reports -1.
    const int before = item != nullptr ? *item : -1;
    if (item != nullptr)
        *item = -1;
    if (!isGpx(file)) {
        if (const gpsutils::Result<void> loaded = waypoints.loadWaypoints(file); !loaded) {
            error = loaded.problem().text();
            return Outcome::Failed;
        }
        guidance.followWaypoints();
        return Outcome::Waypoints;
    }
    const gpsutils::Result<std::vector<GpxWaypointFile::Choice>> scanned = GpxWaypointFile::scan(file);
    if (!scanned) {
        error = scanned.problem().text();
        return Outcome::Failed;
    }
    const std::vector<GpxWaypointFile::Choice>& choices = *scanned;
    if (choices.empty()) {
        error = file.string() + ": no track, route or waypoint in it";
        return Outcome::Failed;
    }
    int pick = 0;
    if (choices.size() > 1) {
        std::vector<std::string> labels;
        for (const GpxWaypointFile::Choice& c : choices)
            labels.push_back(c.label());
        // A chooser takes precedence over the remembered item, which is used only when its index
        // still fits the scanned list.
        if (choose) {
            pick = choose(labels);
        } else if (before >= 0 && before < static_cast<int>(choices.size())) {
            pick = before;
        } else {
            pick = -1;
            // The outer loop ranks the kinds and the inner one stops at the first hit: for
            // waypoints, route, track the pick is 2, for waypoints, route it is 1. With neither
            // kind present the first item is taken.
            for (const auto source : { GpxWaypointFile::Source::Track, GpxWaypointFile::Source::Route })
                for (std::size_t i = 0; i < choices.size() && pick < 0; ++i)
                    if (choices[i].source == source)
                        pick = static_cast<int>(i);
            pick = pick < 0 ? 0 : pick;
        }
        // Covers the chooser's -1 and any other index outside the list, which would be used as a
        // subscript below.
        if (pick < 0 || pick >= static_cast<int>(choices.size()))
            return Outcome::Cancelled;
        if (item != nullptr)
            *item = pick;
    }
    gpsutils::TrackRecord record;
    if (const gpsutils::Result<void> loaded = GpxWaypointFile::load(file, static_cast<std::size_t>(pick), record);
        !loaded) {
        error = loaded.problem().text();
        return Outcome::Failed;
    }
    if (choices[static_cast<std::size_t>(pick)].source == GpxWaypointFile::Source::Track) {
        // Checked before the guidance is touched, so the route followed until now stays when the
        // track is too short.
        if (record.size() < 2) {
            error = file.string() + ": " + choices[static_cast<std::size_t>(pick)].label() +
                " has fewer than two points to follow";
            return Outcome::Failed;
        }
        guidance.followTrack(record);
        return Outcome::FollowedTrack;
    }
    // The list is replaced first because followWaypoints() builds its line at once from the
    // waypoints it finds.
    waypoints.replaceWith(record);
    guidance.followWaypoints();
    return Outcome::Waypoints;
}

} // namespace roamtrace::maputils
