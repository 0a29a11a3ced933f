#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <filesystem>

namespace roamtrace::maputils {

// The waypoint file: a track log file (TrackRecord's log lines). Any track log serves as a
// waypoint list, track point lines and plain position lines alike; of a log with several
// tracks only the last one is read.
class WaypointFile {
public:
    // Replaces the points of record with the last track of file, every point a TrackPoint (a
    // plain position line gets the other fields of a new TrackPoint). A problem ("FILE:
    // reason"), with record empty, for a file that cannot be read, one that is no text ("line
    // N: binary data"), one whose points lie outside -90..90, -180..180 degrees, or one
    // without any point.
    [[nodiscard]] static gpsutils::Result<void> read(const std::filesystem::path& file, gpsutils::TrackRecord& record);
    // Writes the points of record (their UTM references computed first) as a track log file,
    // atomically; a problem on failure.
    [[nodiscard]] static gpsutils::Result<void> write(const std::filesystem::path& file, gpsutils::TrackRecord& record);

private:
    // Makes every point a TrackPoint.
    static void makeTrackPoints(gpsutils::TrackRecord& record);
};

} // namespace roamtrace::maputils
