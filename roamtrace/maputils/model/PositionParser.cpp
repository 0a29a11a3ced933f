/*
 * Turns typed text into a position, trying the notations in a fixed order: a grid named first,
 * British letters, MGRS, a zone with easting and northing, two large bare numbers, and last
 * latitude and longitude. The first notation that is recognised decides; if its reader then
 * refuses the text, no later one is tried. A reader either fills the ParsedPosition, with a
 * sentence saying what was understood, or sets the error and returns false. Projected grids,
 * British letters included, go through bareGrid(). parse() wraps read() and turns a refusal or an
 * exception into a problem.
 */
#include "roamtrace/maputils/model/PositionParser.h"
#include "roamtrace/maputils/model/GridCalibration.h"

#include "roamtrace/maputils/model/PositionFormatter.h"
#include "roamtrace/maputils/model/ProjectedGrid.h"

#include <GeographicLib/DMS.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/OSGB.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace roamtrace::maputils {

namespace {

using Kind = CoordinateFormat::Kind;
using Tokens = std::vector<std::string>;

bool isDigits(std::string_view s)
{
    // The lambda takes unsigned char because isdigit is undefined for negative values. Empty text
    // counts as no digits, so callers that allow it test for it themselves.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A plain decimal number ("412345", "412345.5", "-3.25"); none for anything else.
std::optional<double> number(std::string_view s)
{
    double v = 0;
    // from_chars takes no leading plus, so one is dropped first.
    if (s.empty() || s.front() == '+')
        s.remove_prefix(s.empty() ? 0 : 1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses trailing text: "412345M" stops at the M and gives none. The finite test
    // is needed because from_chars also reads "INF" and "NAN".
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Upper case, blanks and commas as separators.
Tokens tokens(std::string_view text)
{
    Tokens out;
    std::string current;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A comma separates even inside a number: "47,5" becomes the two tokens 47 and 5, so
        // decimals need a point.
        if (std::isspace(c) || c == ',' || c == ';') {
            if (!current.empty())
                out.push_back(std::move(current));
            // A moved-from string has an unspecified value; clearing makes it empty for the next
            // token.
            current.clear();
        } else {
            // Bytes from 128 up pass unchanged, which keeps UTF-8 symbols such as the degree sign
            // whole.
            current.push_back(static_cast<char>(c < 128 ? std::toupper(c) : c));
        }
    }
    if (!current.empty())
        out.push_back(std::move(current));
    return out;
}

std::string joined(const Tokens& t, std::size_t from = 0)
{
    std::string out;
    for (std::size_t i = from; i < t.size(); ++i)
        out += t[i];
    return out;
}

std::string latLonWords(double lat, double lon)
{
    // Needs no grid. The 5 has no effect, as the formatter writes decimal degrees with six
    // decimals.
    return PositionFormatter(CoordinateFormat{ Kind::Degrees, 5, 0 }).oneLine(lat, lon);
}

std::string whole(double v)
{
    char b[32];
    // Rounds, where PositionFormatter truncates: 412345.6 is 412346 in these messages but 412345
    // in a written reference. snprintf cuts a huge value to the buffer.
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}

std::string hemisphereWord(bool northp)
{
    return northp ? "north" : "south";
}

// Digits typed in two groups must be as many on each side: a missing digit is refused, not
// shifted into the other coordinate.
bool sameHalves(const Tokens& t, std::size_t from, std::string& error, const std::string& what)
{
    // Judges only exactly two groups; any other number passes. from must not exceed t.size(), or
    // the unsigned difference wraps.
    if (t.size() - from != 2)
        return true;
    if (t[from].size() == t[from + 1].size())
        return true;
    error = what + ": the easting has " + std::to_string(t[from].size()) + " digits and the northing " +
        std::to_string(t[from + 1].size());
    return false;
}

bool bareGrid(double e, double n, int code, ParsedPosition& out, std::string& error)
{
    // Owns the grid for the length of this call; the raw pointer below is valid only as long as it
    // lives.
    const gpsutils::Result<std::unique_ptr<ProjectedGrid>> opened = ProjectedGrid::open(code);
    if (!opened) {
        error = opened.problem().reason();
        return false;
    }
    const ProjectedGrid* grid = opened->get();
    double lat = 0, lon = 0;
    // The order matters: covers() judges the latitude and longitude that toLatLon() has just
    // filled in. out is left alone until both succeed.
    if (!grid->toLatLon(e, n, lat, lon) || !grid->covers(lat, lon, 0.5)) {
        error = "E " + whole(e) + " N " + whole(n) + " lies outside " + grid->name() +
            (grid->areaName().empty() ? std::string() : " (" + grid->areaName() + ")");
        return false;
    }
    out.lat = lat;
    out.lon = lon;
    out.gridCode = code;
    out.easting = e;
    out.northing = n;
    // Marks a projected grid: zones start at 0, and epsg() returns gridCode for a negative one.
    out.zone = -1;
    // The two grids with a kind of their own get it, so that the position is written back in their
    // notation; others carry their code in the format.
    out.format = code == 27700 ? CoordinateFormat{ Kind::OSGBNumeric, 5, 0 }
        : code == 2056         ? CoordinateFormat{ Kind::LV95, 5, 0 }
                               : CoordinateFormat{ Kind::EPSG, 5, code };
    out.understood = "E " + whole(e) + " N " + whole(n) + ", " + grid->name() + " (EPSG:" + std::to_string(code) +
        "): " + latLonWords(lat, lon);
    return true;
}

bool osgbLetters(const Tokens& t, std::size_t from, ParsedPosition& out, std::string& error)
{
    const std::string ref = joined(t, from);
    if (!sameHalves(t, from + (t.size() - from == 3 ? 1 : 0), error, ref))
        return false;
    double e = 0, n = 0;
    int prec = 0;
    try {
        // Gives the centre of the square, not its corner: TQ3080 is the 1 km square from 530000
        // 180000, so e and n become 530500 and 180500.
        GeographicLib::OSGB::GridReference(ref, e, n, prec);
    } catch (const std::exception& x) {
        error = ref + ": " + x.what();
        return false;
    }
    // Letters alone give a prec of 0 and would mean a whole 100 km square, so they are refused
    // too.
    if (prec < 1 || prec > 5) {
        error = ref + ": a British reference has 1 to 5 digits each for easting and northing";
        return false;
    }
    // The conversion goes through the projected grid and not GeographicLib, which lacks the datum
    // shift. It also fills format and understood, which are replaced below with the lettered form.
    if (!bareGrid(e, n, 27700, out, error))
        return false;
    const auto d = static_cast<std::size_t>(prec);
    // For TQ3080 prec is 2 and digits is 3080, shown as TQ 30 80.
    const std::string digits = ref.substr(2);
    out.format = CoordinateFormat{ Kind::OSGB, prec, 0 };
    out.understood = ref.substr(0, 2) + " " + digits.substr(0, d) + " " + digits.substr(d) +
        ", British National Grid " + CoordinateFormat::squareSide(prec) + " square: " + latLonWords(out.lat, out.lon);
    return true;
}

bool mgrs(const Tokens& t, ParsedPosition& out, std::string& error)
{
    // GeographicLib reads the reference without blanks; the tokens are still needed to compare the
    // digit groups.
    const std::string ref = joined(t);
    // Digits typed apart: the last two groups are the easting and the northing.
    if (t.size() >= 2 && isDigits(t.back()) && isDigits(t[t.size() - 2]) && !sameHalves(t, t.size() - 2, error, ref))
        return false;
    int zone = 0, prec = 0;
    bool northp = true;
    double x = 0, y = 0;
    try {
        GeographicLib::MGRS::Reverse(ref, zone, northp, x, y, prec);
    } catch (const std::exception& e) {
        error = ref + ": " + e.what();
        return false;
    }
    // GeographicLib also reads references finer than 1 m, so the limit of five digits is kept
    // here.
    if (prec < 0 || prec > 5) {
        error = ref + (prec < 0 ? ": a grid zone alone is no position" : ": at most 5 digits each (1 m)");
        return false;
    }
    double lat = 0, lon = 0;
    GeographicLib::UTMUPS::Reverse(zone, northp, x, y, lat, lon);
    const std::size_t digits = static_cast<std::size_t>(prec) * 2;
    // For 32TMT1234554321 prec is 5: 15 characters less 10 digits leave the 5 of 32TMT.
    const std::size_t square = ref.size() - digits;
    out.lat = lat;
    out.lon = lon;
    out.zone = zone;
    out.northp = northp;
    out.gridCode = 0;
    out.easting = x;
    out.northing = y;
    // A reference without digits is accepted as its 100 km square, but the format is given at
    // least one digit.
    out.format = CoordinateFormat{ Kind::MGRS, std::max(prec, 1), 0 };
    out.understood = ref.substr(0, square) + " " + ref.substr(square, digits / 2) + " " +
        ref.substr(square + digits / 2) + ", MGRS " +
        (prec == 0 ? std::string("100 km") : CoordinateFormat::squareSide(prec)) + " square in " +
        (zone == 0 ? "UPS " + hemisphereWord(northp)
                   : "UTM zone " + std::to_string(zone) + " " + hemisphereWord(northp)) +
        ": " + latLonWords(lat, lon);
    return true;
}

// The latitude band letter of a position (UPS: A, B, Y, Z), as MGRS writes it; 0 for one MGRS
// cannot write (GeographicLib throws for it).
char bandOf(int zone, bool northp, double x, double y, double lat)
{
    std::string s;
    try {
        GeographicLib::MGRS::Forward(zone, northp, x, y, lat, 0, s);
    } catch (const std::exception&) {
        return '\0';
    }
    // With no digits asked for, the text ends in the two square letters, so the band is third from
    // the end: T in 32TMT. UPS has no zone number and starts with its letter.
    return zone == 0 ? s[0] : s[s.size() - 3];
}

// zone: 1..60 (0 UPS); band: a latitude band letter or 0; hemisphere: 'N', 'S' or 0.
bool utm(int zone, char band, char hemisphere, double x, double y, ParsedPosition& out, std::string& error)
{
    // Appended piece by piece: g++ 12 at -O3 takes the inlined concatenation for an overflow.
    std::string typed = zone == 0 ? std::string() : std::to_string(zone);
    if (band)
        typed += band;
    if (hemisphere) {
        typed += ' ';
        typed += hemisphereWord(hemisphere == 'N');
    }
    typed += ' ';
    typed += whole(x);
    typed += ' ';
    typed += whole(y);
    // North is only a starting value: a band, when given, decides the hemisphere below.
    bool northp = hemisphere ? hemisphere == 'N' : true;
    if (band != 0) {
        if (zone == 0) {
            // Y and Z are the northern polar letters, A and B the southern.
            northp = band == 'Y' || band == 'Z';
        } else if (band < 'C' || band > 'X' || band == 'I' || band == 'O') {
            error = typed + ": " + band + " is no latitude band (C to X without I and O); write " +
                std::to_string(zone) + " north or " + std::to_string(zone) + " south for a hemisphere";
            return false;
        } else {
            // Bands run from south to north and N is the first above the equator. S is therefore a
            // northern band here and does not mean south.
            northp = band >= 'N';
        }
    }
    double lat = 0, lon = 0;
    try {
        GeographicLib::UTMUPS::Reverse(zone, northp, x, y, lat, lon);
    } catch (const std::exception& e) {
        error = typed + ": " + e.what();
        return false;
    }
    // The band is checked against the northing, which catches a mistyped digit or a letter meant
    // as a hemisphere: 32S 412345 5123456 lies near 46 N, in band T, and is refused with advice to
    // write 32 north or 32 south.
    if (band != 0) {
        const char actual = bandOf(zone, northp, x, y, lat);
        if (actual == '\0') {
            error = typed + ": the position lies outside the latitude bands of the grid";
            return false;
        }
        // A sheet printed across a band's edge may carry one band for the whole: a degree is
        // allowed beyond it.
        const auto bandAt = [&](double l) {
            std::string s;
            try {
                // The bands end at 80 S and 84 N, so the shifted latitude is clamped to them. x
                // and y stay the same, and GeographicLib throws when their square does not reach
                // the band of that latitude.
                GeographicLib::MGRS::Forward(zone, northp, x, y, std::clamp(l, -80.0, 84.0), 0, s);
            } catch (const std::exception&) {
                return '\0'; // a latitude the grid square does not reach
            }
            return zone == 0 ? s[0] : s[s.size() - 3];
        };
        // At 47.5 N the band is T, but a typed U passes if the square reaches into U, since 48.5
        // lies there. A zero from bandAt() never matches, as band is not zero here.
        if (actual != band && bandAt(lat - 1.0) != band && bandAt(lat + 1.0) != band) {
            error = typed + ": northing " + whole(y) + " lies in latitude band " + actual + ", not " + band +
                (band == 'N' || band == 'S' ? "; for a hemisphere write " + std::to_string(zone) + " north or " +
                            std::to_string(zone) + " south"
                                            : std::string());
            return false;
        }
    }
    out.lat = lat;
    out.lon = lon;
    out.zone = zone;
    out.northp = northp;
    out.gridCode = 0;
    out.easting = x;
    out.northing = y;
    out.format = CoordinateFormat{ Kind::UTM, 5, 0 };
    // The typed band is shown even where the tolerance accepted a neighbour; without one it is
    // worked out.
    const char shownBand = band ? band : bandOf(zone, northp, x, y, lat);
    // out is already filled by now, but parse() drops it when false comes back.
    if (shownBand == '\0') {
        error = typed + ": the position lies outside the latitude bands of the grid";
        return false;
    }
    out.understood = (zone == 0 ? std::string() : std::to_string(zone)) + shownBand + " " + whole(x) + " " + whole(y) +
        ", " +
        (zone == 0 ? "UPS " + hemisphereWord(northp)
                   : "UTM zone " + std::to_string(zone) + " " + hemisphereWord(northp)) +
        ": " + latLonWords(lat, lon);
    return true;
}

bool isHemisphere(char c)
{
    return c == 'N' || c == 'S' || c == 'E' || c == 'W';
}

// One coordinate's tokens to one text DMS reads: plain numbers become degrees, minutes and
// seconds ("47 30 15" is 47d30'15"); tokens with their own symbols are kept as they are.
std::string angleText(const Tokens& t)
{
    static constexpr const char* marks[] = { "d", "'", "\"" };
    std::string out;
    std::size_t plain = 0;
    for (const std::string& s : t) {
        out += s;
        // A lone token gets no mark, so 47.5 reaches DMS as it is. With N, 47 and 30 the letter is
        // no number and is skipped, which gives N47d30'.
        if (number(s) && plain < 3 && t.size() > 1 && !isHemisphere(s.back()))
            out += marks[plain++];
    }
    return out;
}

bool latLon(const Tokens& t, ParsedPosition& out, std::string& error, const std::string& typed)
{
    std::string a, b;
    // Two tokens go to DMS untouched, whether plain (47.5 8.25) or with their own symbols.
    if (t.size() == 2) {
        a = t[0];
        b = t[1];
    } else {
        // Split where the first coordinate's hemisphere letter ends it ("47 30 N 8 15 E") or
        // where the second one's begins it ("N 47 30 E 8 15").
        std::size_t split = 0;
        const bool leading = isHemisphere(t[0].front());
        // A leading letter belongs to the first coordinate, so the search starts after it. Both "N
        // 47 30 E 8 15" and "47 30 N 8 15 E" split at 3. Zero can mean "not found", as a real
        // split is at least 1.
        for (std::size_t i = leading ? 1 : 0; i < t.size() && split == 0; ++i) {
            if (leading ? isHemisphere(t[i].front()) : isHemisphere(t[i].back()))
                split = leading ? i : i + 1;
        }
        // A split at the end, as in "47 30 N", leaves nothing for the second coordinate.
        if (split == 0 || split >= t.size()) {
            error = typed + ": degrees need N or S and E or W to tell latitude from longitude here";
            return false;
        }
        a = angleText(Tokens(t.begin(), t.begin() + static_cast<long>(split)));
        b = angleText(Tokens(t.begin() + static_cast<long>(split), t.end()));
    }
    double lat = 0, lon = 0;
    try {
        // Without letters the first value is the latitude; with them the order is free, so "8E
        // 47N" works as well. A latitude beyond 90 throws.
        GeographicLib::DMS::DecodeLatLon(a, b, lat, lon);
    } catch (const std::exception& e) {
        error = typed + ": " + e.what();
        return false;
    }
    if (std::fabs(lon) > 180) {
        error = typed + ": a longitude lies between 180 W and 180 E";
        return false;
    }
    out = ParsedPosition();
    out.lat = lat;
    out.lon = lon;
    out.format = CoordinateFormat{ Kind::Degrees, 5, 0 };
    out.understood = latLonWords(lat, lon) + ", latitude and longitude (WGS 84)";
    return true;
}

} // namespace

gpsutils::Result<ParsedPosition> PositionParser::parse(std::string_view text) const
{
    ParsedPosition out;
    std::string error;
    // GeographicLib and the grids throw for what they cannot convert: typed text is refused
    // with their reason, never left to end the program.
    try {
        if (!read(text, out, error))
            return gpsutils::Problem(std::move(error));
    } catch (const std::exception& e) {
        return gpsutils::Problem(std::string(text) + ": " + e.what());
    }
    return out;
}

bool PositionParser::read(std::string_view text, ParsedPosition& out, std::string& error) const
{
    const Tokens t = tokens(text);
    // The text as the messages quote it: upper case, with single blanks between the tokens.
    std::string typed;
    for (const std::string& s : t)
        typed += (typed.empty() ? "" : " ") + s;
    if (t.empty()) {
        error = "no position typed";
        return false;
    }
    out = ParsedPosition();
    const auto twoNumbers = [&](std::size_t from, double& e, double& n) {
        // Exactly two tokens must remain after from. e and n change only on success, so a failed
        // try leaves them for the next one.
        if (t.size() != from + 2)
            return false;
        const auto a = number(t[from]);
        const auto b = number(t[from + 1]);
        if (!a || !b)
            return false;
        e = *a;
        n = *b;
        return true;
    };
    double e = 0, n = 0;

    // A grid named first.
    const std::string& head = t[0];
    if (head.starts_with("EPSG")) {
        std::string code = head.substr(4);
        std::size_t from = 1;
        const bool colon = !code.empty() && code[0] == ':';
        if (colon)
            code.erase(0, 1);
        // "EPSG 27700 530000 180000" has its code in the second token, which moves the easting to
        // the third. After "EPSG:" the code must follow without a blank.
        if (code.empty() && !colon && t.size() > 1) {
            code = t[1];
            from = 2;
        }
        // Six digits at most also keep stoi below from overflowing.
        if (!isDigits(code) || code.size() > 6) {
            error = typed + ": EPSG is followed by the grid's code number, as EPSG:27700";
            return false;
        }
        if (!twoNumbers(from, e, n)) {
            error = typed + ": EPSG:" + code + " is followed by an easting and a northing in metres";
            return false;
        }
        return bareGrid(e, n, std::stoi(code), out, error);
    }
    if (head == "LV95" || head == "CH1903+") {
        if (!twoNumbers(1, e, n)) {
            error = typed + ": LV95 is followed by an easting and a northing in metres (2600000 1200000)";
            return false;
        }
        return bareGrid(e, n, 2056, out, error);
    }
    if (head == "OSGB" || head == "BNG") {
        // Numbers are tried first; anything else after the name is read as a lettered reference.
        if (twoNumbers(1, e, n))
            return bareGrid(e, n, 27700, out, error);
        if (t.size() > 1)
            return osgbLetters(t, 1, out, error);
        error = typed + ": a British reference follows (TQ 30000 80000, or 530000 180000)";
        return false;
    }

    // The shape tests look at the text without blanks, so TQ3080 and TQ 30 80 are recognised
    // alike.
    const std::string compact = joined(t);
    const auto letters = [&](std::size_t from, std::size_t count) {
        // False when the text is too short. The tests below rely on that: letters() comes before
        // digitsFrom(), whose substr would throw for a start beyond the end.
        return compact.size() >= from + count &&
            std::all_of(compact.begin() + static_cast<long>(from), compact.begin() + static_cast<long>(from + count),
                [](unsigned char c) { return std::isalpha(c); });
    };
    const auto digitsFrom = [&](std::size_t from) { return from == compact.size() || isDigits(compact.substr(from)); };
    // "TQ3080", "TQ 30000 80000": two letters then digits. The first letter of a British square
    // is H, J, N, O, S or T; MGRS starts with a zone number or a polar letter and a square.
    if (letters(0, 2) && !letters(2, 1) && digitsFrom(2) &&
        std::string_view("HJNOST").find(compact[0]) != std::string_view::npos)
        return osgbLetters(t, 0, out, error);
    // Counting stops at 3, enough to tell a zone of one or two digits from a longer number.
    std::size_t zoneDigits = 0;
    while (
        zoneDigits < compact.size() && zoneDigits < 3 && std::isdigit(static_cast<unsigned char>(compact[zoneDigits])))
        ++zoneDigits;
    // Three letters must follow the zone, the band and the two of the square; a polar reference
    // starts with its letter and has no number. The digits may be missing.
    const bool mgrsShape =
        (zoneDigits >= 1 && zoneDigits <= 2 && letters(zoneDigits, 3) && digitsFrom(zoneDigits + 3)) ||
        (zoneDigits == 0 && letters(0, 3) && std::string_view("ABYZ").find(compact[0]) != std::string_view::npos &&
            digitsFrom(3));
    // Four tokens is the widest spacing taken: 32T MT 12345 54321.
    if (mgrsShape && t.size() <= 4)
        return mgrs(t, out, error);

    // UTM: "32T 412345 5123456", "32 north 412345 5123456", "32n 412345 5123456"; UPS: "Z 2000000
    // 2000000", "UPS N 2000000 2000000".
    {
        std::size_t from = 1;
        int zone = -1;
        char band = 0, hemisphere = 0;
        const std::string z = head;
        std::size_t d = 0;
        while (d < z.size() && std::isdigit(static_cast<unsigned char>(z[d])))
            ++d;
        // A letter joined to the number is a band, while one typed apart is a hemisphere: "32S" is
        // band S, "32 S" is zone 32 south. A head such as 47.5 is no zone, because of its length.
        if (d >= 1 && d <= 2 && (z.size() == d || z.size() == d + 1)) {
            zone = std::stoi(z.substr(0, d));
            if (z.size() == d + 1)
                band = z[d];
        } else if (z.size() == 1 && std::string_view("ABYZ").find(z[0]) != std::string_view::npos) {
            zone = 0;
            band = z[0];
        } else if (z == "UPS") {
            zone = 0;
        }
        // "47 N 8 E" passes here as zone 47 north, but "8 E" is not two numbers, so it goes on to
        // latLon().
        if (zone >= 0 && t.size() > from && band == 0) {
            const std::string& h = t[from];
            if (h == "N" || h == "NORTH" || h == "S" || h == "SOUTH") {
                hemisphere = h[0];
                ++from;
            }
        }
        // Refused and not guessed: the same easting and northing name one place in each
        // hemisphere.
        if (zone > 0 && band == 0 && hemisphere == 0 && twoNumbers(from, e, n)) {
            error = typed + ": write the latitude band (" + std::to_string(zone) + "T) or the hemisphere (" +
                std::to_string(zone) + " north) after the zone";
            return false;
        }
        if (zone >= 0 && twoNumbers(from, e, n)) {
            if (zone > 60 || (zone == 0 && band == 0 && hemisphere == 0)) {
                error =
                    typed + (zone > 60 ? ": UTM zones are 1 to 60" : ": UPS N or UPS S, for the north or south pole");
                return false;
            }
            return utm(zone, band, hemisphere, e, n, out, error);
        }
    }

    // Two bare numbers: degrees, unless too large for them.
    if (twoNumbers(0, e, n) && (std::fabs(e) > 90 || std::fabs(n) > 180)) {
        // Tried before the context's grid, so 2600000 1200000 is read as LV95 whichever grid that
        // is.
        if (e >= 2400000 && e <= 2900000 && n >= 1000000 && n <= 1400000)
            return bareGrid(e, n, 2056, out, error);
        if (myContext.isNumericGrid())
            return bareGrid(e, n, myContext.gridCode(), out, error);
        error = typed + ": too large for degrees; name the grid: EPSG:27700 " + t[0] + " " + t[1] +
            ", or a UTM zone (32T " + t[0] + " " + t[1] + ")";
        return false;
    }
    // Whatever no earlier notation claimed ends here, so unreadable text gets its error from
    // latLon().
    return latLon(t, out, error, typed);
}

int ParsedPosition::epsg() const
{
    // utm() and mgrs() set a zone of 0 or more and a gridCode of 0, so the code comes from zone
    // and hemisphere; bareGrid() sets -1 and its grid's own code is returned.
    return zone >= 0 ? GridCalibration::utmCode(zone, northp) : gridCode;
}

} // namespace roamtrace::maputils
