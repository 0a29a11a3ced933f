#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

class XmlParser;

// Reads GPX 1.0 and 1.1 files as a stream: tracks with their segments, routes and waypoints,
// each point with its position and, when present, its elevation and time. Elements of other
// namespaces and everything inside <extensions> are passed over, whatever they hold. A file
// that is not well-formed XML, or whose points lack a valid position, stops the reading with
// an error that names the line; the sink may already have received the points before it, so
// a caller that writes must hold its output back until read() has returned true.
class GpxReader {
public:
    enum class Kind { Track, Route };

    struct Point {
        double lat = 0.0; // degrees, north positive
        double lon = 0.0; // degrees, east positive
        double ele = 0.0; // m above mean sea level, when hasEle
        bool hasEle = false;
        bool hasTime = false;
        std::int32_t date = 0; // ddmmyy, UTC, when hasTime
        double time = 0.0; // hhmmss.sss, UTC, when hasTime
        std::string_view name; // valid during the call only; empty when none
    };

    // What a file holds, in order. Tracks and routes come as a begin, their segments (a route
    // is one segment) and an end; waypoints come one by one as they appear.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void beginTrack(Kind kind, std::size_t index) = 0; // index counts tracks and routes from 0
        virtual void trackName(std::string_view name) = 0; // when the track or route has one
        virtual void beginSegment() = 0;
        virtual void trackPoint(const Point& p) = 0;
        virtual void endTrack() = 0;
        virtual void waypoint(const Point& p) = 0;
    };

    // Reads a file into the sink. On failure the problem names the line when the fault is in
    // the file ("line N: reason"), else the file ("FILE: reason").
    [[nodiscard]] Result<void> readFile(const std::filesystem::path& file, Sink& sink);
    // Reads text already in memory (tests, fuzzing).
    [[nodiscard]] Result<void> readText(std::string_view text, Sink& sink);

    // Called after each block read with the bytes read so far; false stops the reading, which
    // then fails with stopped() true.
    std::function<bool(std::uint64_t)> onBlock;
    bool stopped() const { return wasStopped; }

    // Whether the first bytes of a file look like GPX: a <gpx root after any XML declaration,
    // comments and blanks.
    static bool looksLikeGpx(std::string_view head);
    // An xsd:dateTime (2014-12-31T03:07:19Z, fractions and offsets allowed) as a UTC date
    // ddmmyy and time hhmmss.sss; false when it is not one or its UTC year is outside 2000..2099
    // (a track log holds two digits of the year), and then outOfRange tells the second case.
    [[nodiscard]] static bool parseTime(std::string_view text, std::int32_t& date, double& time, bool& outOfRange);
    [[nodiscard]] static bool parseTime(std::string_view text, std::int32_t& date, double& time)
    {
        bool outOfRange = false;
        return parseTime(text, date, time, outOfRange);
    }
    // Points of the last read whose time lies outside 2000..2099 (1970 placeholders, tracks of
    // the 1990s, receivers hit by a week rollover): they keep their position without a time.
    std::size_t timesOutOfRange() const { return myTimesOutOfRange; }

private:
    [[nodiscard]] Result<void> read(Sink& sink, const std::function<Result<void>(XmlParser&)>& run);

    std::size_t myTimesOutOfRange = 0;
    bool wasStopped = false;
};

} // namespace roamtrace::gpsutils
