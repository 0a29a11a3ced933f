// The GPX reader on any bytes: no crash, no undefined behaviour; a failure names a line within
// the input; every point it reports has a position in range.
#include "roamtrace/gpsutils/formats/GpxReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class Checker : public roamtrace::gpsutils::GpxReader::Sink {
public:
    void beginTrack(roamtrace::gpsutils::GpxReader::Kind, std::size_t) override { ++open; }
    void trackName(std::string_view) override
    {
        if (open == 0)
            __builtin_trap();
    }
    void beginSegment() override
    {
        if (open == 0)
            __builtin_trap();
    }
    void trackPoint(const roamtrace::gpsutils::GpxReader::Point& p) override
    {
        if (open == 0)
            __builtin_trap();
        check(p);
    }
    void endTrack() override
    {
        if (open-- == 0)
            __builtin_trap();
    }
    void waypoint(const roamtrace::gpsutils::GpxReader::Point& p) override { check(p); }
    static void check(const roamtrace::gpsutils::GpxReader::Point& p)
    {
        if (!(p.lat >= -90.0 && p.lat <= 90.0 && p.lon >= -180.0 && p.lon <= 180.0))
            __builtin_trap();
        if (p.hasTime && !(p.time >= 0.0 && p.time < 240000.0 && p.date >= 10100 && p.date <= 311299))
            __builtin_trap();
    }
    int open = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    roamtrace::gpsutils::GpxReader reader;
    Checker checker;
    const auto read = reader.readText(text, checker);
    if (read) {
        if (checker.open != 0)
            __builtin_trap(); // a whole document closes what it opens
    } else {
        // Lines as XML counts them: LF, CR LF and a lone CR each end one.
        std::size_t lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
                ++lines;
        }
        const auto line = static_cast<std::size_t>(read.problem().line());
        if (line == 0 || line > lines || read.problem().text().empty())
            __builtin_trap();
    }
    return 0;
}
