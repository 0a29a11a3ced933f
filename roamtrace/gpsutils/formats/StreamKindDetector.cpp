#include "roamtrace/gpsutils/formats/StreamKindDetector.h"

#include "roamtrace/gpsutils/formats/GpxReader.h"
#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/formats/TrackLogLayout.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace roamtrace::gpsutils {

namespace {

// Counts the framed sentences that name a type (two talker letters and three of the type).
struct SentenceCounter : NMEASentenceSink {
    std::size_t count = 0;
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override
    {
        if (last >= first + 4) {
            count += b[first] >= 'A' && b[first] <= 'Z' ? 1 : 0;
        }
    }
};

std::size_t countSentences(std::string_view bytes)
{
    SentenceCounter counter;
    NMEALexer::parseNMEAContent(bytes.data(), bytes.size(), counter);
    return counter.count;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The capture format from the first byte: 4 upper-case hexadecimal digits n (at most 1024),
// then n bytes, again and again. Any break in that structure and it is no capture at all.
// The payloads, joined, go to payload.
std::size_t countChunks(std::string_view head, bool complete, std::string& payload)
{
    constexpr long MAXCHUNK = 1024;
    std::size_t at = 0;
    std::size_t chunks = 0;
    while (at < head.size()) {
        if (head.size() - at < 4) {
            return complete ? 0 : chunks;
        }
        long n = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int d = hexDigit(head[at + i]);
            if (d < 0) {
                return 0;
            }
            n = n * 16 + d;
        }
        if (n == 0 || n > MAXCHUNK) {
            return 0;
        }
        at += 4;
        const std::size_t take = std::min(static_cast<std::size_t>(n), head.size() - at);
        if (take < static_cast<std::size_t>(n) && complete) {
            return 0;
        }
        payload.append(head.substr(at, take));
        at += take;
        ++chunks;
    }
    return chunks;
}

// Whole lines of the track log's layout; a last line cut by the head's end is not counted.
std::size_t countLogLines(std::string_view head)
{
    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t lf = head.find('\n', start);
        if (lf == std::string_view::npos) {
            break;
        }
        std::string_view line = head.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (TrackLogLayout::isTrackLine(line) || TrackLogLayout::isPointLine(line)) {
            ++lines;
        }
        start = lf + 1;
    }
    return lines;
}

// The known binary format the content begins as, or null.
const char* binaryFormat(std::string_view head)
{
    struct Magic {
        std::string_view bytes;
        const char* what;
    };
    static constexpr Magic magics[] = {
        { "\x89PNG", "a PNG image" },
        { "\xFF\xD8\xFF", "a JPEG image" },
        { "GIF8", "a GIF image" },
        { "%PDF", "a PDF document" },
        { "PK\x03\x04", "a ZIP archive" },
        { "\x1F\x8B", "a gzip archive" },
    };
    for (const Magic& m : magics) {
        if (head.substr(0, m.bytes.size()) == m.bytes) {
            return m.what;
        }
    }
    return nullptr;
}

// "64 KB", "4 MB".
std::string amount(std::size_t bytes)
{
    constexpr std::size_t MB = std::size_t{ 1024 } * 1024;
    if (bytes >= MB && bytes % MB == 0) {
        return std::to_string(bytes / MB) + " MB";
    }
    return std::to_string((bytes + 1023) / 1024) + " KB";
}

// What a refused content looks like, for the reason; complete: head is all of it.
std::string lookalike(std::string_view head, bool complete)
{
    if (const char* what = binaryFormat(head)) {
        return std::string("it looks like ") + what;
    }
    std::size_t at = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) {
        ++at;
    }
    if (head.substr(at, 1) == "<") {
        return "it is XML, but not GPX";
    }
    return "it holds no NMEA sentence with a valid checksum, no block of a capture file, no whole track log line and "
           "no "
           "GPX root element " +
        (complete ? "(all of its " + amount(head.size()) + " looked at)" : "in its first " + amount(head.size()));
}

// The kind of head alone, complete when it is the whole content.
StreamKindDetector::Result look(std::string_view head, bool complete);

// The size of the window looked at after one of window bytes told nothing.
std::size_t nextWindow(std::size_t window)
{
    return std::min(window * 4, StreamKindDetector::LOOK_AHEAD_BYTES);
}

// Whether a window that told nothing is the last one looked at.
bool lastWindow(std::size_t window, std::string_view head)
{
    return window >= StreamKindDetector::LOOK_AHEAD_BYTES || binaryFormat(head) != nullptr;
}

} // namespace

StreamKindDetector::Result StreamKindDetector::detect(std::string_view head, bool complete)
{
    for (std::size_t window = HEAD_BYTES;; window = nextWindow(window)) {
        const bool all = head.size() <= window;
        Result r = look(head.substr(0, window), complete && all);
        if (r.kind != Kind::Unknown || all || lastWindow(window, head)) {
            return r;
        }
    }
}

namespace {

StreamKindDetector::Result look(std::string_view head, bool complete)
{
    using Kind = StreamKindDetector::Kind;
    StreamKindDetector::Result r;
    r.looked = head.size();
    if (head.empty()) {
        r.reason = "it is empty";
        return r;
    }
    r.gpxRoot = GpxReader::looksLikeGpx(head);
    r.sentences = countSentences(head);
    std::string payload;
    r.chunks = countChunks(head, complete, payload);
    r.logLines = countLogLines(head);
    // A capture's sentences are its own evidence: they lie inside its chunks.
    const std::size_t captureEvidence = r.chunks == 0 ? 0 : r.chunks + countSentences(payload);
    const std::size_t gpxEvidence = r.gpxRoot ? 1 + r.sentences + r.logLines : 0; // its root names it
    struct Candidate {
        Kind kind;
        std::size_t evidence;
    };
    const Candidate candidates[] = {
        { Kind::GPX, gpxEvidence },
        { Kind::Capture, captureEvidence },
        { Kind::NMEA, r.sentences },
        { Kind::TrackLog, r.logLines },
    };
    std::size_t best = 0;
    for (const Candidate& c : candidates) {
        if (c.evidence > best) {
            best = c.evidence;
            r.kind = c.kind;
        }
    }
    if (r.kind == Kind::Unknown) {
        r.reason = lookalike(head, complete);
    }
    return r;
}

} // namespace

StreamKindDetector::Result StreamKindDetector::detectFile(const std::filesystem::path& file)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        Result r;
        r.reason = std::strerror(errno);
        return r;
    }
    Result r = detectStream(f);
    std::fclose(f);
    return r;
}

StreamKindDetector::Result StreamKindDetector::detectStream(std::FILE* stream)
{
    // One byte past the window tells whether the content goes on.
    std::string head;
    for (std::size_t window = HEAD_BYTES;; window = nextWindow(window)) {
        const std::size_t had = head.size();
        head.resize(window + 1);
        const std::size_t n = std::fread(head.data() + had, 1, head.size() - had, stream);
        if (std::ferror(stream) != 0) {
            Result r;
            r.reason = std::strerror(errno);
            return r;
        }
        head.resize(had + n);
        const bool all = head.size() <= window;
        Result r = look(std::string_view(head).substr(0, window), all);
        if (r.kind != Kind::Unknown || all || lastWindow(window, head)) {
            return r;
        }
    }
}

std::string_view StreamKindDetector::describe(Kind kind)
{
    switch (kind) {
    case Kind::NMEA:
        return "an NMEA recording";
    case Kind::Capture:
        return "a capture file";
    case Kind::TrackLog:
        return "a track log";
    case Kind::GPX:
        return "a GPX file";
    case Kind::Unknown:
        break;
    }
    return "of no kind known";
}

} // namespace roamtrace::gpsutils
