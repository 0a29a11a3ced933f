/*
 * Turns a stream of XML events into track, route and waypoint calls on a sink, without building a
 * document tree. Reading from a file or from memory ends up in read(), which ties a fresh handler
 * to a fresh parser and copies the outcome back afterwards. The handler finds its place by
 * comparing the parser's depth with the depths it noted for the open track, point, text element
 * and skipped subtree. A point takes its position from its start tag and its other values from its
 * children, and goes to the sink at its end tag. Time conversion and format detection are static
 * and share no state with a reading.
 */
#include "roamtrace/gpsutils/formats/GpxReader.h"

#include "roamtrace/gpsutils/formats/XmlParser.h"

#include <charconv>
#include <cmath>

namespace roamtrace::gpsutils {

namespace {

constexpr std::string_view GPX_1_0 = "http://www.topografix.com/GPX/1/0";
constexpr std::string_view GPX_1_1 = "http://www.topografix.com/GPX/1/1";

// GPX elements are those of either version's namespace, or of none (files that omit xmlns).
bool isGpx(std::string_view uri)
{
    return uri.empty() || uri == GPX_1_1 || uri == GPX_1_0;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The whole trimmed text must be one finite number: "12.5m" fails because parsing stops before the
// end, and "inf" or "nan", which from_chars accepts, fail the last test. out may already have
// changed when the result is false.
[[nodiscard]] bool parseNumber(std::string_view text, double& out)
{
    text = trim(text);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && p == text.data() + text.size() && !text.empty() && std::isfinite(out);
}

// Reads exactly n digits from position at, so "07" gives 7 and "7:" fails. A position past the end
// returns false, which lets callers probe without checking the length first; out may hold a
// partial value on failure.
[[nodiscard]] bool digits(std::string_view s, std::size_t at, std::size_t n, int& out)
{
    if (at + n > s.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
long daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the very end of a year: February
    // 2014 belongs to year 2013 here.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Days before the month, with March as month 0: April gives (153 + 2) / 5 = 31. For 2000-03-01
    // doy and doe are 0 and era is 5, so the result is 5 * 146097 - 719468 = 11017.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The corrections take out the leap days so that the division by 365 stays within 0..399. On
    // the last day of an era, 146096, it is (146096 - 100 + 4 - 1) / 365 = 399, where a plain
    // division would give 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Back from March-based months: 0 to 9 become March to December, 10 and 11 become January and
    // February, which the next line moves to the following calendar year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Where the declaration starting at "<!" ends: past its ">", skipping quoted strings, an
// internal subset in brackets and the comments inside it; npos when the text ends first.
std::size_t doctypeEnd(std::string_view text, std::size_t at)
{
    int brackets = 0;
    for (std::size_t i = at + 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = text.find(c, i + 1);
        } else if (brackets > 0 && text.substr(i, 4) == "<!--") {
            // Comments are jumped over whole because an apostrophe in one, as in "it's", would
            // otherwise open a quoted string.
            i = text.find("-->", i + 4);
            i = i == std::string_view::npos ? i : i + 2;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
        // An unclosed quote or comment leaves i at npos; without this exit the loop's ++i would
        // wrap to 0 and scan from the start again.
        if (i == std::string_view::npos) {
            break;
        }
    }
    return std::string_view::npos;
}

} // namespace

// The first 19 characters have fixed positions; an optional fraction and an optional zone follow,
// and anything left over is refused. A time without a zone is taken as UTC. date and time are
// written only on success.
bool GpxReader::parseTime(std::string_view text, std::int32_t& date, double& time, bool& outOfRange)
{
    outOfRange = false;
    text = trim(text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test stands before the direct reads of text[4] and later positions, which would
    // otherwise run past a short text.
    if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
        return false;
    }
    // Hour 24 and second 60 pass because the carry below absorbs them: 2014-12-31T24:00:00 becomes
    // midnight on 1 January 2015.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60) {
        return false;
    }
    std::size_t at = 19;
    double fraction = 0.0;
    if (at < text.size() && text[at] == '.') {
        const std::size_t start = ++at;
        double scale = 0.1;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // A point with no digit after it, as in "12:00:00.", is refused.
        if (at == start) {
            return false;
        }
    }
    long offsetMinutes = 0;
    if (at < text.size()) {
        if (text[at] == 'Z' || text[at] == 'z') {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            int oh = 0, om = 0;
            if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
                !digits(text, at + 4, 2, om) || oh > 23 || om > 59) {
                return false;
            }
            // Minutes ahead of UTC, subtracted below: "+05:30" gives 330 and "-05:00" gives -300.
            // The sign, four digits and colon make up the 6 characters stepped over.
            offsetMinutes = (text[at] == '-' ? -1 : 1) * (oh * 60L + om);
            at += 6;
        }
    }
    if (at != text.size()) {
        return false;
    }
    // Seconds of the day in UTC, carried into the date.
    long days = daysFromCivil(y, mo, d);
    long secondOfDay = h * 3600L + mi * 60L + s - offsetMinutes * 60L;
    // Division rounded down, so times before midnight borrow a day: 01:00 at +02:00 is -3600 s,
    // carry -1, leaving 82800 s, or 23:00 the day before.
    const long carry = (secondOfDay >= 0 ? secondOfDay : secondOfDay - 86399) / 86400;
    days += carry;
    secondOfDay -= carry * 86400;
    int uy = 0, um = 0, ud = 0;
    civilFromDays(days, uy, um, ud);
    // Tested after the shift to UTC, so 2000-01-01T00:30:00+01:00 counts as 1999 and is out of
    // range.
    if (uy < 2000 || uy > 2099) {
        outOfRange = true; // a track log's dates hold two digits of the 21st century's years
        return false;
    }
    // Digits packed into a number: 31 December 2014 gives 311214, and 1 January 2015 gives 10115
    // without a leading zero.
    date = ud * 10000 + um * 100 + uy % 100;
    // hhmmss.sss: whole hours, minutes and seconds as digits, then the fraction.
    const long hhmmss = (secondOfDay / 3600) * 10000 + (secondOfDay / 60 % 60) * 100 + secondOfDay % 60;
    time = static_cast<double>(hhmmss) + fraction;
    return true;
}

// Judges only the bytes given: a prolog cut off by the end of head gives false. The namespace is
// not looked at here; the handler checks it when the file is read.
bool GpxReader::looksLikeGpx(std::string_view head)
{
    std::size_t at = 0;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        at = 3;
    }
    for (;;) {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n')) {
            ++at;
        }
        if (head.substr(at, 2) == "<?") {
            at = head.find("?>", at);
        } else if (head.substr(at, 4) == "<!--") {
            at = head.find("-->", at);
        } else if (head.substr(at, 2) == "<!") {
            // A DOCTYPE's internal subset holds ">"s of its own.
            at = doctypeEnd(head, at);
            if (at == std::string_view::npos) {
                return false;
            }
            // doctypeEnd has already stepped past the closing ">", so the search below, meant for
            // the other two constructs, must not run.
            continue;
        } else {
            break;
        }
        if (at == std::string_view::npos) {
            return false;
        }
        // at stands on the first character of "?>" or "-->", so this search finds that mark's own
        // ">".
        at = head.find('>', at) + 1;
    }
    if (head.substr(at, 1) != "<") {
        return false;
    }
    // The root's name, with any prefix.
    std::size_t end = at + 1;
    while (end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '\t' && head[end] != '\r' &&
        head[end] != '\n' && head[end] != '/') {
        ++end;
    }
    const std::string_view name = head.substr(at + 1, end - at - 1);
    // A length above 4 demands a non-empty prefix: "x:gpx" passes, ":gpx" does not.
    return name == "gpx" || (name.size() > 4 && name.substr(name.size() - 4) == ":gpx");
}

namespace {

// Follows a GPX document's elements and hands its points to the sink.
class GpxHandler : public XmlParser::Handler {
public:
    GpxHandler(GpxReader::Sink& sink) : mySink(sink) { }

    // Set by read() before parsing starts, because the parser's constructor needs the handler
    // first. The callbacks use it without a null check.
    XmlParser* xml = nullptr;
    std::size_t timesOutOfRange = 0; // points kept without their time

    // The order of the tests matters: root, then skipped subtree, then namespace, then open point,
    // then track level. The root has depth 1, so tracks, routes and waypoints sit at depth 2.
    void startElement(std::string_view uri, std::string_view name, const XmlParser::Attributes& attributes) override
    {
        const std::size_t depth = xml->depth();
        if (!sawRoot) {
            sawRoot = true;
            if (name != "gpx" || !isGpx(uri)) {
                xml->fail("not a GPX file: the root element is <" + std::string(name) + ">");
            }
            return;
        }
        if (skipBelow != 0) {
            return;
        }
        if (!isGpx(uri) || name == "extensions") {
            // Only the outermost skipped element is noted. With <extensions> at depth 5, a GPX
            // <name> at depth 6 is ignored too, until the end tag at depth 5 clears the mark.
            skipBelow = depth;
            return;
        }
        if (pointDepth != 0) {
            // Only direct children count, so a <name> nested deeper in the point cannot replace
            // the point's own.
            if (depth == pointDepth + 1 && (name == "ele" || name == "time" || name == "name")) {
                startText(depth);
            }
            return;
        }
        if (depth == 2 && (name == "trk" || name == "rte")) {
            trackDepth = depth;
            trackIsRoute = name == "rte";
            mySink.beginTrack(trackIsRoute ? GpxReader::Kind::Route : GpxReader::Kind::Track, trackIndex++);
            // Routes have no segment element, so their single segment is opened here.
            if (trackIsRoute) {
                mySink.beginSegment();
            }
        } else if (depth == 2 && name == "wpt") {
            pointIsWaypoint = true;
            startPoint(name, attributes);
        } else if (trackDepth != 0 && !trackIsRoute && depth == trackDepth + 1 && name == "trkseg") {
            mySink.beginSegment();
        } else if (trackDepth != 0 &&
            ((!trackIsRoute && depth == trackDepth + 2 && name == "trkpt") ||
                (trackIsRoute && depth == trackDepth + 1 && name == "rtept"))) {
            // A trkpt lies two levels under its trk, with trkseg between, while an rtept lies
            // directly under its rte: depths 4 and 3.
            pointIsWaypoint = false;
            startPoint(name, attributes);
        } else if (trackDepth != 0 && depth == trackDepth + 1 && name == "name") {
            startText(depth);
        }
    }

    // The depth still includes the element being closed, so it compares equal to the value noted
    // at its start. The namespace can be ignored because foreign elements are caught by skipBelow.
    void endElement(std::string_view, std::string_view name) override
    {
        const std::size_t level = xml->depth();
        if (skipBelow != 0) {
            if (level == skipBelow) {
                skipBelow = 0;
            }
            return;
        }
        const std::string_view text = trim(myText);
        if (pointDepth != 0) {
            if (level == pointDepth + 1 && textDepth == level) {
                if (name == "ele") {
                    if (!parseNumber(text, point.ele)) {
                        xml->fail("<ele> holds no number: \"" + std::string(text.substr(0, 40)) + "\"");
                        return;
                    }
                    point.hasEle = true;
                } else if (name == "time") {
                    bool outOfRange = false;
                    if (GpxReader::parseTime(text, point.date, point.time, outOfRange)) {
                        point.hasTime = true;
                    } else if (outOfRange) {
                        ++timesOutOfRange; // the position stands without its time
                    } else {
                        xml->fail("<time> holds no UTC date and time: \"" + std::string(text.substr(0, 40)) + "\"");
                        return;
                    }
                } else if (name == "name") {
                    // Copied, since the next value element clears myText; point.name is later set
                    // to view this copy.
                    pointName = text;
                }
            } else if (level == pointDepth) {
                point.name = pointName;
                if (pointIsWaypoint) {
                    mySink.waypoint(point);
                } else {
                    mySink.trackPoint(point);
                }
                pointDepth = 0;
            }
        } else if (trackDepth != 0) {
            if (level == trackDepth + 1 && textDepth == level && name == "name") {
                mySink.trackName(text);
            } else if (level == trackDepth) {
                mySink.endTrack();
                trackDepth = 0;
            }
        }
        // Ends the gathering, so that the text of an ignored sibling at the same depth is not
        // added to the buffer.
        if (level == textDepth) {
            textDepth = 0;
        }
    }

    void characters(std::string_view text) override
    {
        // Only a value's leaf element gathers its text; no data value is longer than MAX_TEXT.
        if (textDepth != 0 && textDepth == xml->depth() && myText.size() < MAX_TEXT) {
            // Appending lets a value arrive in pieces; only what still fits is taken, so with 4090
            // bytes held a further 10 add 6.
            myText.append(text.substr(0, MAX_TEXT - myText.size()));
        }
    }

private:
    static constexpr std::size_t MAX_TEXT = 4096;

    void startText(std::size_t depth)
    {
        textDepth = depth;
        myText.clear();
    }

    // Starts from a blank point so that no elevation, time or name carries over from the one
    // before.
    void startPoint(std::string_view element, const XmlParser::Attributes& attributes)
    {
        point = GpxReader::Point();
        pointName.clear();
        bool found = false;
        const std::string_view lat = attributes.value("lat", &found);
        if (!found || !parseNumber(lat, point.lat) || point.lat < -90.0 || point.lat > 90.0) {
            xml->fail("<" + std::string(element) + "> has no valid lat attribute (degrees, -90 to 90)");
            return;
        }
        const std::string_view lon = attributes.value("lon", &found);
        if (!found || !parseNumber(lon, point.lon) || point.lon < -180.0 || point.lon > 180.0) {
            xml->fail("<" + std::string(element) + "> has no valid lon attribute (degrees, -180 to 180)");
            return;
        }
        // Set last, once both coordinates have passed: a point with a bad position is never open
        // and so never reaches the sink.
        pointDepth = xml->depth();
    }

    GpxReader::Sink& mySink;
    // Where the reader is: the depth of each open GPX element that matters, 0 when not open.
    std::size_t skipBelow = 0; // elements at this depth and deeper are passed over
    std::size_t trackDepth = 0;
    bool trackIsRoute = false;
    std::size_t pointDepth = 0;
    bool pointIsWaypoint = false;
    std::size_t textDepth = 0; // the element whose text is gathered
    std::size_t trackIndex = 0;
    GpxReader::Point point;
    std::string pointName;
    std::string myText;
    bool sawRoot = false;
};

} // namespace

Result<void> GpxReader::readFile(const std::filesystem::path& file, Sink& sink)
{
    // The lambda borrows file by reference, which holds because read() runs it before returning.
    return read(sink, [&](XmlParser& xml) { return xml.readFile(file); });
}

Result<void> GpxReader::readText(std::string_view text, Sink& sink)
{
    return read(sink, [&](XmlParser& xml) { return xml.readText(text); });
}

// Handler and parser live for one reading, so the reader can be used again. The stop flag and the
// time count are stored on failure too, which lets a caller tell a requested stop from a faulty
// file.
Result<void> GpxReader::read(Sink& sink, const std::function<Result<void>(XmlParser&)>& run)
{
    GpxHandler handler(sink);
    XmlParser xml(handler);
    handler.xml = &xml;
    xml.onBlock = onBlock;
    Result<void> done = run(xml); // names the file when no line is at fault
    wasStopped = xml.stopped();
    myTimesOutOfRange = handler.timesOutOfRange;
    return done;
}

} // namespace roamtrace::gpsutils
