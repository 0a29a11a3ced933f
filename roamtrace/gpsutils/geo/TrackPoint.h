#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"

namespace roamtrace::gpsutils {

// A recorded point with the running statistics of its track, and the track line of the log.
class TrackPoint : public MeasuredPoint {
public:
    static constexpr int TRACK_LINE_LENGTH = 145; // bytes, line feed included
    static constexpr int TRACK_LINE_FIELDS = 16;

    TrackPoint();
    TrackPoint(const TrackPoint&) = default;
    TrackPoint& operator=(const TrackPoint&) = default;

    std::unique_ptr<GeoPoint> getCopy() const override;
    // A MeasuredPoint is copied as such (the statistics kept); a TrackPoint with its statistics.
    void copyFrom(const GeoPoint& o) override;

    // The 145-byte track line; stored UTM fields are written as they are.
    int formatInBuffer(std::span<char> buf) override;
    // Reads a track line; false, with nothing changed, when a field is no number or out of
    // range (GeoPoint::readFromLogLine). Missing trailing fields read as 0.
    [[nodiscard]] bool readFromLogLine(std::string_view line) override;

    TrackPoint* asTrackPoint() override { return this; }
    const TrackPoint* asTrackPoint() const override { return this; }

    double avgSpeed = 0.0; // over the segment from the previous recorded point, km/h
    double avgHeading = 0.0; // of that segment, degrees
    double lengthHere = 0.0; // track length from its first point, m
    double durationHere = 0.0; // time from the track's first point, s; 0 starts a track
    double upwardsHere = 0.0; // cumulative climb, m
    double downwardsHere = 0.0; // cumulative descent, m, positive
};

} // namespace roamtrace::gpsutils
