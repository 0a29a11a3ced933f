#include "roamtrace/gpsutils/mapfiles/OziMapFile.h"

#include <charconv>
#include <cmath>

namespace roamtrace::gpsutils {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(
            trim(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

[[nodiscard]] bool number(std::string_view s, double& v)
{
    s = trim(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

std::string_view field(const std::vector<std::string_view>& f, std::size_t i)
{
    return i < f.size() ? f[i] : std::string_view();
}

// "Point01,xy,  120,  340,in, deg,  48, 51.4933,N,   2, 17.6700,E, grid, 31, 448251.0, 5411932.0,N"
[[nodiscard]] bool parsePoint(const std::vector<std::string_view>& f, OziMapFile::Point& p)
{
    if (!number(field(f, 2), p.x) || !number(field(f, 3), p.y) || p.x < 0 || p.y < 0 || p.x > 1e6 || p.y > 1e6) {
        return false; // an unused point has no pixel
    }
    double latDeg = 0;
    double latMin = 0;
    double lonDeg = 0;
    double lonMin = 0;
    if (number(field(f, 6), latDeg) && number(field(f, 9), lonDeg)) {
        if (!number(field(f, 7), latMin)) {
            latMin = 0;
        }
        if (!number(field(f, 10), lonMin)) {
            lonMin = 0;
        }
        p.lat = std::fabs(latDeg) + latMin / 60.0;
        p.lon = std::fabs(lonDeg) + lonMin / 60.0;
        if (field(f, 8) == "S" || latDeg < 0) {
            p.lat = -p.lat;
        }
        if (field(f, 11) == "W" || lonDeg < 0) {
            p.lon = -p.lon;
        }
        p.hasLatLon = p.lat >= -90 && p.lat <= 90 && p.lon >= -360 && p.lon <= 360;
    }
    double zone = 0;
    if (number(field(f, 14), p.easting) && number(field(f, 15), p.northing)) {
        p.hasGrid = true;
        if (number(field(f, 13), zone) && zone >= 1 && zone <= 60) {
            p.zone = static_cast<int>(zone);
        }
        p.south = field(f, 16) == "S";
    }
    return p.hasLatLon || p.hasGrid;
}

} // namespace

Result<void> OziMapFile::parse(std::string_view text)
{
    auto fail = [](const char* why) { return Result<void>(Problem(why)); };
    points.clear();
    hasProjectionSetup = false;
    projectionSetup = {};
    imageWidth = -1;
    imageHeight = -1;
    if (text.size() > MAXFILESIZE) {
        return fail("too large for an OziExplorer map file");
    }
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (lineNo == 1) {
            if (line.substr(0, SIGNATURE.size()) != SIGNATURE) {
                return fail("not an OziExplorer map file (its first line is not \"OziExplorer Map "
                            "Data File\")");
            }
            continue;
        }
        if (lineNo == 2) {
            title = line;
            continue;
        }
        if (lineNo == 3) {
            imagePath = line;
            continue;
        }
        if (lineNo == 5) {
            datum = field(splitFields(line), 0);
            continue;
        }
        const auto f = splitFields(line);
        const std::string_view key = field(f, 0);
        if (key == "Map Projection") {
            projection = field(f, 1);
        } else if (key.size() > 5 && key.substr(0, 5) == "Point" && field(f, 1) == "xy") {
            Point p;
            if (parsePoint(f, p)) {
                points.push_back(p);
            }
        } else if (key == "Projection Setup") {
            hasProjectionSetup = true;
            for (std::size_t i = 0; i < projectionSetup.size(); ++i) {
                if (!number(field(f, i + 1), projectionSetup[i])) {
                    projectionSetup[i] = 0.0;
                }
            }
        } else if (key == "IWH") {
            double w = 0;
            double h = 0;
            if (number(field(f, 2), w) && number(field(f, 3), h) && w >= 1 && h >= 1 && w < 1e9 && h < 1e9) {
                imageWidth = static_cast<std::int32_t>(w);
                imageHeight = static_cast<std::int32_t>(h);
            }
        }
    }
    if (lineNo < 3 || imageFileName().empty()) {
        return fail("names no image (its third line is empty)");
    }
    return {};
}

std::string OziMapFile::imageFileName() const
{
    const std::size_t sep = imagePath.find_last_of("\\/");
    return sep == std::string::npos ? imagePath : imagePath.substr(sep + 1);
}

} // namespace roamtrace::gpsutils
