#include "roamtrace/gpsutils/formats/KmlPathReader.h"

#include "roamtrace/gpsutils/io/Converters.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace roamtrace::maputils {

using gpsutils::Converters;

namespace {

constexpr std::string_view kClosing = "</coordinates>";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Tuples of one coordinate line to points 0, 1, ...; returns how many were given.
int applyLine(std::string_view line, std::span<MapReferencePoint> points)
{
    const std::size_t closing = line.find(kClosing);
    if (closing != std::string_view::npos) {
        line = line.substr(0, closing);
    }
    std::size_t k = 0;
    std::size_t pos = 0;
    while (k < points.size()) {
        while (pos < line.size() && isBlank(line[pos])) {
            ++pos;
        }
        if (pos >= line.size()) {
            break;
        }
        std::size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) {
            ++end;
        }
        std::array<double, 3> lonLatAlt{0.0, 0.0, 0.0};
        Converters::parseCSVSentence("VVV", std::span<const char>(line.data(), line.size()),
                                     static_cast<int>(pos), static_cast<int>(end) - 1, lonLatAlt,
                                     {}, {});
        MapReferencePoint& p = points[k++];
        p.lon = lonLatAlt[0];
        p.lat = lonLatAlt[1];
        p.uTMLatZone = ' ';
        p.uTMLonZone = -1;
        p.computeCartesian();
        pos = end;
    }
    return static_cast<int>(k);
}

} // namespace

int KmlPathReader::applyText(std::string_view text, std::span<MapReferencePoint> points)
{
    int given = 0;
    bool marked = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (marked) {
            given = applyLine(line, points);
        }
        marked = line.ends_with(COORDINATESMARKUP);
        const std::size_t marker = line.find(COORDINATESMARKUP);
        if (!marked && marker != std::string_view::npos) {
            std::string_view rest = line.substr(marker + COORDINATESMARKUP.size());
            std::size_t first = 0;
            while (first < rest.size() && isBlank(rest[first])) {
                ++first;
            }
            if (first < rest.size() && !rest.substr(first).starts_with(kClosing)) {
                given = applyLine(rest, points);
            }
        }
    }
    return given;
}

int KmlPathReader::applyFile(const std::filesystem::path& file,
                             std::span<MapReferencePoint> points, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = file.string() + ": " + why;
        }
        return -1;
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return fail(ec ? ec.message() : "not a regular file");
    }
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        return fail(ec.message());
    }
    if (size > MAXFILESIZE) {
        return fail("too large for a KML path");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fail(std::strerror(errno));
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (in.bad()) {
        return fail("read error");
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    return applyText(text, points);
}

} // namespace roamtrace::maputils
