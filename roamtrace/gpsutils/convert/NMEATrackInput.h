#pragma once

#include "roamtrace/gpsutils/convert/TrackInput.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace roamtrace::gpsutils {

// A receiver's NMEA recording (plain text or the capture format) read as a conversion's input:
// decoded and recorded as the tracer records a live receiver, keeping minDistance (m) between
// points. Points leave the tracer as they are recorded, so memory stays bounded.
// The recording dates its fixes by itself: those before its first date take that date (it is
// read ahead). A recording that gives no date at all takes firstDay as the day of its first
// fix when one is given; else its points keep their position without a time (undatedCount).
class NMEATrackInput : public TrackInput {
public:
    NMEATrackInput(
        std::filesystem::path file, double minDistance, std::optional<std::chrono::sys_days> firstDay = std::nullopt)
        : myFile(std::move(file)), myMinDistance(minDistance), myFirstDay(firstDay)
    { }

    [[nodiscard]] bool read(const PointSink& sink, const Progress& progress) override;

private:
    std::filesystem::path myFile;
    double myMinDistance;
    std::optional<std::chrono::sys_days> myFirstDay;
};

} // namespace roamtrace::gpsutils
