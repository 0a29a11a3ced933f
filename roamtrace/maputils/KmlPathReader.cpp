#include "roamtrace/maputils/KmlPathReader.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/XmlParser.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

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

// Gathers the coordinate line of each <coordinates> element and applies it when the element
// ends. Only the first two lines of an element's text are kept: the coordinate line is one of
// them whatever the element holds.
class KmlPathHandler : public gpsutils::XmlParser::Handler {
public:
    explicit KmlPathHandler(std::span<MapReferencePoint> points)
        : myPoints(points)
    {
    }

    gpsutils::XmlParser* xml = nullptr;
    int given = 0;

    void startElement(std::string_view, std::string_view name, const gpsutils::XmlParser::Attributes&) override
    {
        if (name == kElement && myDepth == 0) {
            myDepth = xml->depth();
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
        if (first.empty()) {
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
        given = applyLine(line, myPoints);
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
    std::string myText;
};

// The points get their positions only when the whole document is well-formed.
int apply(std::span<MapReferencePoint> points, std::string* error, const std::string& where,
          const std::function<bool(gpsutils::XmlParser&)>& run)
{
    std::vector<MapReferencePoint> copy(points.begin(), points.end());
    KmlPathHandler handler(copy);
    gpsutils::XmlParser xml(handler);
    handler.xml = &xml;
    if (!run(xml)) {
        if (error) {
            *error = where + (xml.line() == 0 ? xml.error()
                                              : "line " + std::to_string(xml.line()) + ": " + xml.error());
        }
        return -1;
    }
    std::copy(copy.begin(), copy.end(), points.begin());
    return handler.given;
}

} // namespace

int KmlPathReader::applyText(std::string_view text, std::span<MapReferencePoint> points, std::string* error)
{
    return apply(points, error, "", [&](gpsutils::XmlParser& xml) { return xml.readText(text); });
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
    return apply(points, error, file.string() + ": ", [&](gpsutils::XmlParser& xml) { return xml.readFile(file); });
}

} // namespace roamtrace::maputils
