#include "roamtrace/gpsutils/mapfiles/KmlPathReader.h"

#include "roamtrace/gpsutils/formats/XmlParser.h"
#include "roamtrace/gpsutils/io/Converters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace roamtrace::gpsutils {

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
[[nodiscard]] bool parseTuple(std::string_view tuple, double& lon, double& lat)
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
    std::array<double, 3> lonLatAlt{ 0.0, 0.0, 0.0 };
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
                *error = "vertex " + std::to_string(k + 1) + " \"" + std::string(tuple.substr(0, 40)) +
                    "\" is no position lon,lat[,alt] within -180..180, -90..90 degrees";
            }
            return -1;
        }
        MapReferencePoint& p = points[k++];
        p.setPosition(lat, lon);
        p.gridCode = 0; // given in degrees now
        p.computeCartesian();
        pos = end;
    }
    return static_cast<int>(k);
}

// Gathers the coordinate line of each <coordinates> element and applies it when the element
// ends. Only the first two lines of an element's text are kept: the coordinate line is one of
// them whatever the element holds.
class KmlPathHandler : public XmlParser::Handler {
public:
    explicit KmlPathHandler(std::span<MapReferencePoint> points) : myPoints(points) { }

    XmlParser* xml = nullptr;
    int given = 0;
    std::string tupleError; // why the first tuple that is no position in range is not one
    std::size_t tupleLine = 0;

    void startElement(std::string_view, std::string_view name, const XmlParser::Attributes&) override
    {
        if (name == kElement && myDepth == 0) {
            myDepth = xml->depth();
            myStartLine = xml->currentLine();
            myText.clear();
            myLines = 0;
        }
    }

    void endElement(std::string_view, std::string_view) override
    {
        if (myDepth == 0 || xml->depth() != myDepth) {
            return;
        }
        myDepth = 0;
        // The text right after the start tag, when there is any on its line, else the next
        // line; a blank after the start tag marks nothing.
        std::string_view text = myText;
        const std::size_t end = text.find('\n');
        std::string_view first = text.substr(0, end);
        if (!first.empty() && first.back() == '\r') {
            first.remove_suffix(1);
        }
        std::string_view line;
        std::size_t lineNumber = myStartLine;
        if (first.empty()) {
            ++lineNumber;
            if (end == std::string_view::npos) {
                return;
            }
            line = text.substr(end + 1);
            line = line.substr(0, line.find('\n'));
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
        } else if (first.find_first_not_of(" \t") != std::string_view::npos) {
            line = first;
        } else {
            return;
        }
        if (tupleError.empty()) {
            std::string why;
            given = applyLine(line, myPoints, &why);
            if (given < 0) {
                tupleError = why;
                tupleLine = lineNumber;
            }
        }
    }

    void characters(std::string_view text) override
    {
        if (myDepth == 0 || myLines >= 2 || myText.size() >= MAX_TEXT) {
            return;
        }
        for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
            if (++myLines == 2) {
                text = text.substr(0, at);
                break;
            }
        }
        myText.append(text.substr(0, MAX_TEXT - myText.size()));
    }

private:
    static constexpr std::string_view kElement = "coordinates";
    // Two lines of tuples for as many reference points as a map holds, with room to spare.
    static constexpr std::size_t MAX_TEXT = 1 << 20;

    std::span<MapReferencePoint> myPoints;
    std::size_t myDepth = 0; // of the open <coordinates> element, 0 when none
    std::size_t myLines = 0; // line feeds met in its text
    std::size_t myStartLine = 0; // of its start tag
    std::string myText;
};

// The points get their positions only when the whole document is well-formed.
Result<int> apply(
    std::span<MapReferencePoint> points, const std::string& file, const std::function<Result<void>(XmlParser&)>& run)
{
    std::vector<MapReferencePoint> copy(points.begin(), points.end());
    KmlPathHandler handler(copy);
    XmlParser xml(handler);
    handler.xml = &xml;
    if (Result<void> read = run(xml); !read) {
        return Problem(file, read.problem().line(), read.problem().reason());
    }
    if (!handler.tupleError.empty()) {
        return Problem(file, static_cast<int>(handler.tupleLine), handler.tupleError);
    }
    std::copy(copy.begin(), copy.end(), points.begin());
    return handler.given;
}

} // namespace

Result<int> KmlPathReader::applyText(std::string_view text, std::span<MapReferencePoint> points)
{
    return apply(points, std::string(), [&](XmlParser& xml) { return xml.readText(text); });
}

Result<int> KmlPathReader::applyFile(const std::filesystem::path& file, std::span<MapReferencePoint> points)
{
    auto fail = [&](const std::string& why) { return Result<int>(Problem(file.string(), why)); };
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
    std::vector<MapReferencePoint> copy(points.begin(), points.end());
    Result<int> read = apply(copy, file.string(), [&](XmlParser& xml) { return xml.readFile(file); });
    if (!read) {
        return read;
    }
    const int given = *read;
    if (given == 0) {
        return fail(points.empty() ? "the map has no reference point to take a position"
                                   : "no path: no <coordinates> with positions");
    }
    std::copy(copy.begin(), copy.end(), points.begin());
    return given;
}

} // namespace roamtrace::gpsutils
