/*
 * Turns settings text into optional fields, one line at a time. read() cuts off a line, finds the
 * first key that matches its start, and passes the rest to a trimming or number helper whose
 * result goes into that key's field. Lines with an unknown key are skipped, while a number or port
 * text that does not parse ends the reading at once. The helpers work on views into the caller's
 * text, and the text fields are stored as copies.
 */
#include "roamtrace/gpsutils/OptionsFileReader.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace roamtrace::gpsutils {

namespace {

// Compares with fixed ASCII characters, so the result depends on no locale and the bytes of a
// UTF-8 letter, negative where char is signed, are never taken for a blank.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

// The whole text as a decimal number ("+" allowed); nullopt otherwise, and for infinities.
template <typename Number>
std::optional<Number> parseNumber(std::string_view text)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes "-" but not "+", so one "+" is skipped: "+5" gives 5. In "+-5" it stays,
    // and the parse fails.
    if (last - first > 1 && *first == '+' && first[1] != '-')
        ++first;
    Number value{};
    const auto [end, ec] = std::from_chars(first, last, value);
    // The end test refuses "12abc", ec refuses an int out of range such as 99999999999, and
    // isfinite refuses the "inf" and "nan" that from_chars accepts for a double.
    if (first == last || ec != std::errc() || end != last || !std::isfinite(static_cast<double>(value)))
        return std::nullopt;
    return value;
}

// Whether line starts with tag; rest is then the text after it.
bool starts(std::string_view line, std::string_view tag, std::string_view& rest)
{
    // substr stops at the line's end, so a line shorter than the tag just compares unequal.
    if (line.substr(0, tag.size()) != tag)
        return false;
    rest = line.substr(tag.size());
    return true;
}

} // namespace

std::string_view OptionsFileReader::trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<int> OptionsFileReader::parseInt(std::string_view text)
{
    return parseNumber<int>(text);
}

std::optional<double> OptionsFileReader::parseDouble(std::string_view text)
{
    return parseNumber<double>(text);
}

bool OptionsFileReader::read(std::string_view text)
{
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        bool good = true;
        // A value that does not parse leaves the field as an earlier line set it.
        const auto set = [&good](auto& field, auto parsed) {
            if (parsed)
                field = parsed;
            else
                good = false;
        };
        std::string_view v;
        // Keys are exact and tested in this order: "LastNext=" and "LastSelected=" before "Last=".
        if (starts(line, "GPS=", v)) {
            set(portOptions, SerialPortOptions::fromString(v));
        } else if (starts(line, "Maps=", v)) {
            mapDir = std::string(trimmed(v));
        } else if (starts(line, "Log=", v)) {
            logFile = std::string(trimmed(v));
        } else if (starts(line, "LastWaypoints=", v)) {
            lastWaypoints = std::string(trimmed(v));
        } else if (starts(line, "LastNext=", v)) {
            set(lastNext, parseInt(trimmed(v)));
        } else if (starts(line, "LastSelected=", v)) {
            set(lastSelected, parseInt(trimmed(v)));
        } else if (starts(line, "MinDistance=", v)) {
            set(minDistance, parseDouble(trimmed(v)));
        } else if (starts(line, "UnitsIndex=", v)) {
            set(units, parseInt(v));
        } else if (starts(line, "Last=", v)) {
            set(lastPanel, parseInt(v));
        } else if (starts(line, "NavigationLastStatus=", v)) {
            set(navigationState, parseInt(v));
        } else if (starts(line, "TracerStatus=", v)) {
            // An unknown word leaves the state as it was.
            for (std::string_view word : {"HOLD", "OFF", "PAUSED", "RECORDING"}) {
                // The field gets the upper-case word from the list, not the file's spelling: "
                // paused" is stored as "PAUSED".
                if (equalsIgnoringCase(trimmed(v), word))
                    tracerStatus = std::string(word);
            }
        }
        if (!good) {
            // Blank and unknown lines are counted too: a bad number after two such lines gives 3.
            badLine = lineNumber;
            return false;
        }
    }
    return true;
}

} // namespace roamtrace::gpsutils
