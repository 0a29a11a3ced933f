#include "roamtrace/gpsutils/formats/KmlPathReader.h"

#include "roamtrace/gpsutils/io/Converters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::Converters;

namespace {

constexpr std::string_view kClosing = "</coordinates>";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A decimal number as KML writes it: sign, digits, at most one point.
bool isDecimal(std::string_view f)
{
    std::size_t i = 0;
    if (i < f.size() && (f[i] == '-' || f[i] == '+')) {
        ++i;
    }
    std::size_t digits = 0;
    bool dot = false;
    for (; i < f.size(); ++i) {
        if (f[i] >= '0' && f[i] <= '9') {
            ++digits;
        } else if (f[i] == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    return digits > 0 && digits <= 18;
}

// "lon,lat" or "lon,lat,alt" in degrees (and metres) within range; false otherwise.
bool parseTuple(std::string_view tuple, double& lon, double& lat)
{
    std::size_t fields = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t comma = tuple.find(',', pos);
        const std::string_view f =
            tuple.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        if (!isDecimal(f) || ++fields > 3) {
            return false;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        pos = comma + 1;
    }
    if (fields < 2) {
        return false;
    }
    std::array<double, 3> lonLatAlt{0.0, 0.0, 0.0};
    Converters::parseCSVSentence("VVV", std::span<const char>(tuple.data(), tuple.size()), 0,
                                 static_cast<int>(tuple.size()) - 1, lonLatAlt, {}, {});
    lon = lonLatAlt[0];
    lat = lonLatAlt[1];
    return std::abs(lon) <= 180.0 && std::abs(lat) <= 90.0;
}

// Tuples of one coordinate line to points 0, 1, ...; returns how many were given, or -1 with
// the reason in *error at the first tuple that is no position (points may then be changed in
// part: the caller works on a copy).
int applyLine(std::string_view line, std::span<MapReferencePoint> points, std::string* error)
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
        double lon = 0.0;
        double lat = 0.0;
        const std::string_view tuple = line.substr(pos, end - pos);
        if (!parseTuple(tuple, lon, lat)) {
            if (error) {
                *error = "vertex " + std::to_string(k + 1) + " \"" +
                         std::string(tuple.substr(0, 40)) +
                         "\" is no position lon,lat[,alt] within -180..180, -90..90 degrees";
            }
            return -1;
        }
        MapReferencePoint& p = points[k++];
        p.lon = lon;
        p.lat = lat;
        p.uTMLatZone = ' ';
        p.uTMLonZone = -1;
        p.computeCartesian();
        pos = end;
    }
    return static_cast<int>(k);
}

} // namespace

int KmlPathReader::applyText(std::string_view text, std::span<MapReferencePoint> points,
                             std::string* error)
{
    int given = 0;
    bool marked = false;
    std::size_t pos = 0;
    int lineNumber = 0;
    auto where = [&] {
        if (error) {
            *error = "line " + std::to_string(lineNumber) + ": " + *error;
        }
        return -1;
    };
    while (pos < text.size()) {
        ++lineNumber;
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
            given = applyLine(line, points, error);
            if (given < 0) {
                return where();
            }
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
                given = applyLine(rest, points, error);
                if (given < 0) {
                    return where();
                }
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
    // On a copy: a path refused half-way changes no point.
    std::vector<MapReferencePoint> copy(points.begin(), points.end());
    std::string why;
    const int given = applyText(text, copy, &why);
    if (given < 0) {
        return fail(why);
    }
    if (given == 0) {
        return fail(points.empty() ? "the map has no reference point to take a position"
                                   : "no path: no <coordinates> with positions");
    }
    std::copy(copy.begin(), copy.end(), points.begin());
    return given;
}

} // namespace roamtrace::maputils
