#pragma once

#include "roamtrace/gpsutils/formats/TrackWriter.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

class TrackRecord;

// What the GPX writers share: the records to write with their progress, and one track element
// opened per recorded track and closed before the next one and at the document's end. The
// bytes of every element are the subclass's.
//
// Made without records, it is written point by point as a TrackWriter. Made with records, it
// keeps references to them for exportToFile; they must outlive it.
class GpxTrackWriter : public TrackWriter {
public:
    GpxTrackWriter() = default;
    explicit GpxTrackWriter(const TrackRecord& tr);
    // Writes these tracks in order; an empty list leaves the writer without tracks, which
    // then writes a valid document holding no track.
    explicit GpxTrackWriter(const std::vector<TrackRecord>& tracks);

    // Writes the file, creating or replacing it; dataFlag is accepted and not used. The bytes go
    // to a temporary file that replaces the file only when complete, so a failure leaves any
    // earlier file as it was. A problem naming the file on failure.
    [[nodiscard]] Result<void> exportToFile(const std::string& file, int dataFlag);

    // Called now and then during exportToFile with the fraction of points written (0..1).
    void setProgressListener(std::function<void(double)> listener) { myProgress = std::move(listener); }

    void beginTrack() final;

protected:
    virtual void writeDocumentHead() = 0;
    virtual void writeDocumentEnd() = 0;
    // The open track's start, its index counted from 0, and its end.
    virtual void writeTrackStart(int index) = 0;
    virtual void writeTrackEnd() = 0;
    // The index of the next point in the open track, counted from 0.
    std::size_t nextPointIndex() { return myPointIndex++; }

private:
    void writeHead() final;
    void writeTail() final;
    void endTrack();

    std::vector<const TrackRecord*> myTracks;
    std::function<void(double)> myProgress;
    int myTrackIndex = -1; // of the open track; -1 before the first
    std::size_t myPointIndex = 0; // points of the open track so far
    bool isTrackOpen = false;
};

} // namespace roamtrace::gpsutils
