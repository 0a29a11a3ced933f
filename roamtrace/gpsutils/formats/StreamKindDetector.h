#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Tells what a stream or a file holds from its first bytes, by evidence found anywhere in them
// rather than by its first byte: NMEA sentences whose checksums hold (wherever they start in a
// line: after junk, after a receiver's binary frames), chunks of the capture format that follow
// one another without a break, whole lines of the track log's fixed layout, and a GPX root
// element. The kind with the most evidence wins; with none, the content is refused and reason
// says what it looks like instead, and how much of it was looked at.
//
// The first HEAD_BYTES tell almost every file. When they hold no evidence (a long header of
// comments, a receiver's binary start-up before its sentences), four times as many are looked
// at, and so on up to LOOK_AHEAD_BYTES: the cost of a refusal stays bounded whatever the file.
// Content that begins as a known binary format (an image, an archive) is refused on its head.
class StreamKindDetector {
public:
    static constexpr std::size_t HEAD_BYTES = std::size_t{ 64 } * 1024;
    static constexpr std::size_t LOOK_AHEAD_BYTES = std::size_t{ 4 } * 1024 * 1024;

    enum class Kind { Unknown, NMEA, Capture, TrackLog, GPX };

    struct Result {
        Kind kind = Kind::Unknown;
        std::size_t sentences = 0; // NMEA sentences with a valid checksum in the head
        std::size_t chunks = 0; // capture chunks, when they hold from the first byte on
        std::size_t logLines = 0; // whole track log lines
        bool gpxRoot = false; // the XML root is <gpx>
        std::size_t looked = 0; // bytes looked at
        std::string reason; // Unknown: why, for the user ("it looks like a PNG image")
    };

    // head: the first bytes of the content; complete tells that it is the whole content (a
    // capture chunk cut at its end is then a fault, not the end of the head).
    [[nodiscard]] static Result detect(std::string_view head, bool complete);
    // Reads as much of a file as it takes (above); Unknown with the system's reason when it cannot.
    [[nodiscard]] static Result detectFile(const std::filesystem::path& file);
    // The same from the current position of an open stream, which is left where reading stopped.
    [[nodiscard]] static Result detectStream(std::FILE* stream);

    // "an NMEA recording", "a capture file", "a track log", "a GPX file", for messages.
    static std::string_view describe(Kind kind);
};

} // namespace roamtrace::gpsutils
