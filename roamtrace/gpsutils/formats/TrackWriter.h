#pragma once

#include "roamtrace/gpsutils/io/AtomicFileWriter.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

class GeoPoint;
class TrackRecord;

// A track file being written point by point, so that no record of the whole input is held:
// open, then for each track beginTrack() and its points in order, then close(). The bytes go
// to a temporary file that replaces the file only once close() has written every byte, so a
// failure leaves any earlier file as it was. The GPX, KML and log (CSV) formats implement it.
class TrackWriter {
public:
    TrackWriter() = default;
    TrackWriter(const TrackWriter&) = delete;
    TrackWriter& operator=(const TrackWriter&) = delete;
    virtual ~TrackWriter() = default;

    // Starts the file and writes the document's head. A problem naming the file on failure.
    [[nodiscard]] Result<void> open(const std::filesystem::path& file);
    // A new track; the points that follow belong to it, its first point included.
    virtual void beginTrack() = 0;
    virtual void addPoint(GeoPoint& p) = 0;
    // Writes the document's end and replaces the file. A problem when anything failed since open.
    [[nodiscard]] Result<void> close();
    // Writes whole records, one track each, from open to close; progress (0 to 1) by points.
    [[nodiscard]] Result<void> writeRecords(const std::filesystem::path& file,
        const std::vector<const TrackRecord*>& tracks, const std::function<void(double)>& progress);

protected:
    virtual void writeHead() = 0;
    // Ends the open track, if any, and the document.
    virtual void writeTail() = 0;
    // A failed write is kept by the writer and reported by close().
    void write(std::string_view bytes) { static_cast<void>(myOut.write(bytes)); }

private:
    AtomicFileWriter myOut;
};

} // namespace roamtrace::gpsutils
