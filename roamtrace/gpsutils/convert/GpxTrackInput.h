#pragma once

#include "roamtrace/gpsutils/convert/TrackInput.h"

#include <filesystem>

namespace roamtrace::gpsutils {

// A GPX file read as a conversion's input, streaming. Each track segment and each route
// becomes a recording: its first point starts at a duration of 0, and the statistics of the
// others run from it. Points with a time become track points; points without one can have no
// duration and become plain points (a track log's point lines), which belong to the
// recording before them. Waypoints are the input only when the file has no track or route.
class GpxTrackInput : public TrackInput {
public:
    explicit GpxTrackInput(std::filesystem::path file) : myFile(std::move(file)) { }

    [[nodiscard]] bool read(const PointSink& sink, const Progress& progress) override;
    // After a failed read: the 1-based line of the fault, 0 when it is not in the file's text.
    std::size_t errorLine() const { return myErrorLine; }

private:
    std::filesystem::path myFile;
    std::size_t myErrorLine = 0;
};

} // namespace roamtrace::gpsutils
