#pragma once

#include "roamtrace/gpsutils/formats/TrackWriter.h"

namespace roamtrace::gpsutils {

// Writes points as the lines of a track log (the CSV output of a conversion): a track line for
// a TrackPoint, a point line for a plain GeoPoint. Tracks follow one another without a mark;
// the reader tells them apart by their durations.
class ExporterToCSV : public TrackWriter {
public:
    void beginTrack() override { }
    void addPoint(GeoPoint& p) override;

protected:
    void writeHead() override { }
    void writeTail() override { }
};

} // namespace roamtrace::gpsutils
