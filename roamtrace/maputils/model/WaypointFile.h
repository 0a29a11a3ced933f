#pragma once

#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <filesystem>
#include <string>

namespace roamtrace::maputils {

// The waypoint file: a track log file (TrackRecord's log lines). Any track log serves as a
// waypoint list, track point lines and plain position lines alike; of a log with several
// tracks only the last one is read.
class WaypointFile {
public:
    // Replaces the points of record with the last track of file, every point a TrackPoint (a
    // plain position line gets the other fields of a new TrackPoint). False, with record empty
    // and "FILE: reason" in *error, for a file that cannot be read, one that is no text ("line
    // N: binary data"), one whose points lie outside -90..90, -180..180 degrees, or one
    // without any point.
    [[nodiscard]] static bool read(
        const std::filesystem::path& file, gpsutils::TrackRecord& record, std::string* error = nullptr);
    // Writes the points of record (their UTM references computed first) as a track log file,
    // atomically. False with the reason on failure.
    [[nodiscard]] static bool write(
        const std::filesystem::path& file, gpsutils::TrackRecord& record, std::string* error = nullptr);

private:
    // Makes every point a TrackPoint.
    static void makeTrackPoints(gpsutils::TrackRecord& record);
};

} // namespace roamtrace::maputils
