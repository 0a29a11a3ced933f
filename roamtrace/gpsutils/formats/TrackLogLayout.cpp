#include "roamtrace/gpsutils/formats/TrackLogLayout.h"

namespace roamtrace::gpsutils {

namespace {

// One byte class per position: S a sign position (blank or "-"), D a digit, . , themselves,
// L the UTM band letter (blank while not computed).
constexpr std::string_view kPointLine = "SDD.DDDDDD,SDDD.DDDDDD,SDDDDD.D,SDDL,SDDDDDD.DD,SDDDDDDD.DD";
constexpr std::string_view kTrackTail =
    ",SDDDDDD,SDDDDDD.DDD,SDDD.D,SDDD.D,SDDD.D,SDDD.D,SDDDDDDDD.D,SDDDDD.D,SDDDDD.D,SDDDDD";

static_assert(kPointLine.size() == TrackLogLayout::POINT_LINE_WIDTH);
static_assert(kPointLine.size() + kTrackTail.size() == TrackLogLayout::TRACK_LINE_WIDTH);

constexpr char classAt(std::size_t i)
{
    return i < kPointLine.size() ? kPointLine[i] : kTrackTail[i - kPointLine.size()];
}

bool fits(char c, char cls)
{
    switch (cls) {
    case 'S':
        return c == ' ' || c == '-';
    case 'D':
        return c >= '0' && c <= '9';
    case 'L':
        return c == ' ' || (c >= 'A' && c <= 'Z');
    default:
        return c == cls;
    }
}

// The bytes match the classes of positions [0, n).
bool fitsPattern(std::string_view line, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!fits(line[i], classAt(i))) {
            return false;
        }
    }
    return true;
}

// The digits of line[at, at + n) as a number.
long digits(std::string_view line, std::size_t at, std::size_t n)
{
    long v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        v = v * 10 + (line[i] - '0');
    }
    return v;
}

// The ranges of the position fields: latitude " DD.DDDDDD" at 0, longitude " DDD.DDDDDD" at
// 11, zone " DDL" at 32, in millionths of a degree.
bool positionInRange(std::string_view line)
{
    const long lat = digits(line, 1, 2) * 1000000 + digits(line, 4, 6);
    const long lon = digits(line, 12, 3) * 1000000 + digits(line, 16, 6);
    const long zone = digits(line, 33, 2);
    return lat <= 90000000 && lon <= 180000000 && zone <= 60;
}

// Date " ddmmyy" at 59 (000000 when the writer had none) and time " hhmmss.sss" at 67.
bool whenInRange(std::string_view line)
{
    if (line[60] == '-' || line[68] == '-') {
        return false;
    }
    const long day = digits(line, 61, 2);
    const long month = digits(line, 63, 2);
    const bool noDate = day == 0 && month == 0 && digits(line, 65, 2) == 0;
    if (!noDate && (day < 1 || day > 31 || month < 1 || month > 12)) {
        return false;
    }
    return digits(line, 69, 2) < 24 && digits(line, 71, 2) < 60 && digits(line, 73, 2) < 61;
}

} // namespace

bool TrackLogLayout::isPointLine(std::string_view line)
{
    return line.size() == POINT_LINE_WIDTH && fitsPattern(line, POINT_LINE_WIDTH) && positionInRange(line);
}

bool TrackLogLayout::isTrackLine(std::string_view line)
{
    if (line.size() < TRACK_LINE_WIDTH || (line.size() > TRACK_LINE_WIDTH && line[TRACK_LINE_WIDTH] != ',')) {
        return false;
    }
    return fitsPattern(line, TRACK_LINE_WIDTH) && positionInRange(line) && whenInRange(line);
}

bool TrackLogLayout::isTornLine(std::string_view line)
{
    return line.size() < TRACK_LINE_WIDTH && fitsPattern(line, line.size());
}

} // namespace roamtrace::gpsutils
