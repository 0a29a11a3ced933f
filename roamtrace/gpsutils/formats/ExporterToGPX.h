#pragma once

#include "roamtrace/gpsutils/formats/GpxTrackWriter.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <span>

namespace roamtrace::gpsutils {

// Writes one track, or a list of tracks, as a GPX 1.0 file, byte by byte from fixed fragments
// and fixed-width numbers. Every point is written, named "point 0000" onwards in each track.
// A plain GeoPoint (a point line of the log) has no time and is written without
// <time>; a point whose altitude was not received (-1) is written without <ele>. Speed and
// course are not written.
//
// The records, the progress and the track elements are GpxTrackWriter's.
class ExporterToGPX : public GpxTrackWriter {
public:
    static constexpr int TIME_TEXT_LENGTH = 20; // YYYY-MM-DDTHH:MM:SSZ

    using GpxTrackWriter::GpxTrackWriter;

    // The number texts; each writes at b[0] and returns its length. b needs 21 bytes.
    static int formatLatOrLon(std::span<char> b, double degrees); // " 048.858000", 11
    static int formatAltitude(std::span<char> b, double metres); // " 0035.0", 7
    static int formatDate(std::span<char> b, const MeasuredPoint& p); // sign + time text, 21
    static int formatIdxTrack(std::span<char> b, int index); // " 0012", 5

    void addPoint(GeoPoint& p) override;

protected:
    void writeDocumentHead() override;
    void writeDocumentEnd() override;
    void writeTrackStart(int index) override;
    void writeTrackEnd() override;
};

} // namespace roamtrace::gpsutils
