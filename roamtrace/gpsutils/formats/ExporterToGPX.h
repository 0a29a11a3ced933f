#pragma once

#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackWriter.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

// Writes one track, or a list of tracks, as a GPX 1.0 file, byte by byte from fixed fragments
// and fixed-width numbers. Every point is written, named "point 0000" onwards in each track.
// A plain GeoPoint (a point line of the log) has no time and is written without
// <time>; a point whose altitude was not received (-1) is written without <ele>. Speed and
// course are not written.
//
// Made without records, it is written point by point as a TrackWriter. Made with records, it
// keeps references to them for exportToFile; they must outlive it.
class ExporterToGPX : public TrackWriter {
public:
    static constexpr int TIME_TEXT_LENGTH = 20; // YYYY-MM-DDTHH:MM:SSZ

    ExporterToGPX() = default;
    explicit ExporterToGPX(const TrackRecord& tr);
    // Writes these tracks in order; an empty list leaves the writer without tracks, which
    // then writes a valid document holding no track.
    explicit ExporterToGPX(const std::vector<TrackRecord>& tracks);

    // Writes the file, creating or replacing it; dataFlag is accepted and not used. The bytes go
    // to a temporary file that replaces the file only when complete, so a failure leaves any
    // earlier file as it was. False on failure; error() then says why, naming the file.
    [[nodiscard]] bool exportToFile(const std::string& file, int dataFlag);

    // Called now and then during exportToFile with the fraction of points written (0..1).
    void setProgressListener(std::function<void(double)> listener)
    {
        myProgress = std::move(listener);
    }

    // The number texts; each writes at b[0] and returns its length. b needs 21 bytes.
    static int formatLatOrLon(std::span<char> b, double degrees);     // " 048.858000", 11
    static int formatAltitude(std::span<char> b, double metres);      // " 0035.0", 7
    static int formatDate(std::span<char> b, const MeasuredPoint& p); // sign + time text, 21
    static int formatIdxTrack(std::span<char> b, int index);          // " 0012", 5

    void beginTrack() override;
    void addPoint(GeoPoint& p) override;

protected:
    void writeHead() override;
    void writeTail() override;

private:
    void endTrack();

    std::vector<const TrackRecord*> myTracks;
    std::function<void(double)> myProgress;
    int myTrackIndex = -1;      // of the open track; -1 before the first
    std::size_t myPointIndex = 0; // points of the open track so far
    bool isTrackOpen = false;
};

} // namespace roamtrace::gpsutils
