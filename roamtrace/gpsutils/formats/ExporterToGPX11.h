#pragma once

#include "roamtrace/gpsutils/formats/GpxTrackWriter.h"

#include <span>

namespace roamtrace::gpsutils {

class MeasuredPoint;

// Writes tracks as a GPX 1.1 file for desktop programs: one <trk><trkseg> per recorded track,
// each point with its position, its elevation and time when known, and its speed (m/s) and
// course (degrees true) when received, in Garmin's TrackPointExtension v2, which most programs
// read. Points carry no name or symbol, so a peer draws a track, not a cloud of waypoints.
// Unknown values (-1) and a point without a date (a plain GeoPoint, or a MeasuredPoint whose
// date is 0) leave their elements out. Numbers share the GPX 1.0 writer's fixed-width texts
// without their blank sign position.
class ExporterToGPX11 : public GpxTrackWriter {
public:
    using GpxTrackWriter::GpxTrackWriter;

    // Speed in m/s, two decimals ("1.39"), from km/h; course in degrees, one decimal, 0 up to
    // 359.9 (a course that rounds to 360 is written as 0.0). Each writes at b[0] and returns
    // its length; b needs 32 bytes.
    static int formatSpeed(std::span<char> b, double kmh);
    static int formatCourse(std::span<char> b, double degrees);

    void addPoint(GeoPoint& p) override;

protected:
    void writeDocumentHead() override;
    void writeDocumentEnd() override;
    void writeTrackStart(int index) override;
    void writeTrackEnd() override;

private:
    void writeExtensions(const MeasuredPoint& m);
};

} // namespace roamtrace::gpsutils
