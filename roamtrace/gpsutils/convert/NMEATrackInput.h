#pragma once

#include "roamtrace/gpsutils/convert/TrackInput.h"

#include <filesystem>

namespace roamtrace::gpsutils {

// A receiver's NMEA recording (plain text or the capture format) read as a conversion's input:
// decoded and recorded as the tracer records a live receiver, keeping minDistance (m) between
// points. Points leave the tracer as they are recorded, so memory stays bounded.
class NMEATrackInput : public TrackInput {
public:
    NMEATrackInput(std::filesystem::path file, double minDistance) : myFile(std::move(file)), myMinDistance(minDistance) {}

    [[nodiscard]] bool read(const PointSink& sink, const Progress& progress) override;

private:
    std::filesystem::path myFile;
    double myMinDistance;
};

} // namespace roamtrace::gpsutils
