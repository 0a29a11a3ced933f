#pragma once

#include "roamtrace/gpsutils/formats/LineRanges.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

class GeoPoint;

// A file of points read for a conversion, from its start, point by point, as often as the
// output needs (a KML file needs the range of its values before its first point). A reader
// of another input format implements it.
class TrackInput {
public:
    // Receives each point in order; the point is valid during the call only.
    using PointSink = std::function<void(GeoPoint& point)>;
    // Called now and then with the fraction of the input read (0..1); false stops the reading.
    using Progress = std::function<bool(double fraction)>;

    virtual ~TrackInput() = default;

    // Reads the whole input into sink. False when it cannot be read or holds no point, or
    // when progress stopped it; message() then says why, naming the file.
    [[nodiscard]] virtual bool read(const PointSink& sink, const Progress& progress) = 0;

    const std::string& message() const { return myMessage; }
    // After read: the lines skipped as unreadable, the first few by number (1-based).
    const std::vector<std::size_t>& firstSkippedLines() const { return mySkippedLines; }
    std::size_t skippedCount() const { return mySkippedCount; }
    // After read, when the input names why it skipped lines: the lines of another kind of file
    // (a receiver's NMEA sentences in a track log), and the other skipped ones.
    const LineRanges& otherKindLines() const { return myOtherKindLines; }
    const LineRanges& unreadableLines() const { return myUnreadableLines; }
    // After a read that succeeded: points whose time could not be kept (a track log holds the
    // years 2000 to 2099 only); they keep their position without a time.
    std::size_t untimedCount() const { return myUntimedCount; }
    // After a read that succeeded: points of a recording that gives no date at all; they keep
    // their position without a time.
    std::size_t undatedCount() const { return myUndatedCount; }
    // After a read that succeeded: sentences of a recording dropped for a field that is no
    // number or out of range.
    std::size_t badSentenceCount() const { return myBadSentenceCount; }

protected:
    // The file's size in bytes as the whole of a progress fraction; 1 when unknown or empty.
    static double progressTotal(const std::filesystem::path& file)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        return ec || size == 0 ? 1.0 : static_cast<double>(size);
    }

    static std::string stoppedMessage(const std::filesystem::path& file)
    {
        return "Reading of " + file.string() + " stopped";
    }

    std::string myMessage;
    std::vector<std::size_t> mySkippedLines;
    std::size_t mySkippedCount = 0;
    LineRanges myOtherKindLines;
    LineRanges myUnreadableLines;
    std::size_t myUntimedCount = 0;
    std::size_t myUndatedCount = 0;
    std::size_t myBadSentenceCount = 0;
};

} // namespace roamtrace::gpsutils
