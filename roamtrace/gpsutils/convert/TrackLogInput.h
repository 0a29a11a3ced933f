#pragma once

#include "roamtrace/gpsutils/convert/TrackInput.h"

#include <filesystem>

namespace roamtrace::gpsutils {

// A track log read as a conversion's input. Unreadable lines are skipped and reported, or, when
// strict, refuse the whole log (refusedLine() then names the line).
class TrackLogInput : public TrackInput {
public:
    TrackLogInput(std::filesystem::path file, bool strict) : myFile(std::move(file)), isStrict(strict) { }

    [[nodiscard]] bool read(const PointSink& sink, const Progress& progress) override;
    std::size_t refusedLine() const { return myRefusedLine; }

private:
    std::filesystem::path myFile;
    bool isStrict;
    std::size_t myRefusedLine = 0;
};

} // namespace roamtrace::gpsutils
