#include "roamtrace/gpsutils/formats/ExporterToGPX.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/io/ProjectInfo.h"

#include <array>
#include <chrono>
#include <string_view>

namespace roamtrace::gpsutils {

namespace {

#define ROAMTRACE_GPX_NS "http://www.topografix.com/GPX/1/0"
#define ROAMTRACE_TOPOGRAFIX_NS "http://www.topografix.com/GPX/Private/TopoGrafix/0/1"

constexpr std::string_view sXSHead = "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
                                     "<?xml-stylesheet type=\"text/xsl\" href=\"details.xsl\"?>\n";
// The root start tag, in two pieces around the project's address.
constexpr std::string_view sXSGPXHead = "<gpx\n"
                                        "version=\"1.0\"\n"
                                        "creator=\"RoamTrace - ";
constexpr std::string_view sXSGPXHeadRest =
    "\"\n"
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    "xmlns=\"" ROAMTRACE_GPX_NS "\"\n"
    "xmlns:topografix=\"" ROAMTRACE_TOPOGRAFIX_NS "\"\n"
    "xsi:schemaLocation=\"" ROAMTRACE_GPX_NS " " ROAMTRACE_GPX_NS "/gpx.xsd " ROAMTRACE_TOPOGRAFIX_NS
    " " ROAMTRACE_TOPOGRAFIX_NS "/topografix.xsd\">\n";
constexpr std::string_view sXCGPXHead = "</gpx>";
constexpr std::string_view sXSTrack = "<trk>\n";
constexpr std::string_view sXCTrack = "</trk>\n";
constexpr std::string_view sXSName = "<name>";
constexpr std::string_view sXCName = "</name>\n";
constexpr std::string_view sXSNum = "<Number>";
constexpr std::string_view sXCNum = "</Number>\n";
constexpr std::string_view sXSSegment = "<trkseg>\n";
constexpr std::string_view sXCSegment = "</trkseg>\n";
constexpr std::string_view sXSPoint = "<trkpt lat=\"";
constexpr std::string_view sXIPoint = "\" lon=\"";
constexpr std::string_view sXI2Point = "\">\n";
constexpr std::string_view sXCPoint = "</trkpt>\n";
constexpr std::string_view sXSEle = "<ele>";
constexpr std::string_view sXCEle = "</ele>\n";
constexpr std::string_view sXSTime = "<time>";
constexpr std::string_view sXCTime = "</time>\n";
constexpr std::string_view sXSSym = "<sym>Waypoint";
constexpr std::string_view sXCSym = "</sym>\n";

#undef ROAMTRACE_GPX_NS
#undef ROAMTRACE_TOPOGRAFIX_NS

// Index texts show 9999 for anything larger; clamping first keeps the int conversion exact.
int clampIndex(std::size_t index)
{
    return static_cast<int>(index < 10000 ? index : 9999);
}

int clampIndex(int index)
{
    return index < 10000 ? index : 9999;
}

} // namespace

int ExporterToGPX::formatLatOrLon(std::span<char> b, double degrees)
{
    return Converters::writeDblInBuffer(b, 0, 10, 6, degrees);
}

int ExporterToGPX::formatAltitude(std::span<char> b, double metres)
{
    return Converters::writeDblInBuffer(b, 0, 6, 1, metres);
}

int ExporterToGPX::formatIdxTrack(std::span<char> b, int index)
{
    return Converters::writeIntInBuffer(b, 0, 4, index);
}

int ExporterToGPX::formatDate(std::span<char> b, const MeasuredPoint& p)
{
    using namespace std::chrono;
    const auto day = floor<days>(p.measureTime);
    const year_month_day ymd{ day };
    const hh_mm_ss hms{ floor<seconds>(p.measureTime - day) };

    // Each field is written with its own sign position, which is then overwritten by the
    // separator that precedes it.
    int n = Converters::writeIntInBuffer(b, 0, 4, static_cast<int>(ymd.year()));
    n = Converters::writeIntInBuffer(b, n, 2, static_cast<int>(static_cast<unsigned>(ymd.month())));
    b[5] = '-';
    n = Converters::writeIntInBuffer(b, n, 2, static_cast<int>(static_cast<unsigned>(ymd.day())));
    b[8] = '-';
    n = Converters::writeIntInBuffer(b, n, 2, static_cast<int>(hms.hours().count()));
    b[11] = 'T';
    n = Converters::writeIntInBuffer(b, n, 2, static_cast<int>(hms.minutes().count()));
    b[14] = ':';
    n = Converters::writeIntInBuffer(b, n, 2, static_cast<int>(hms.seconds().count()));
    b[17] = ':';
    b[n] = 'Z';
    return n + 1;
}

void ExporterToGPX::writeDocumentHead()
{
    write(sXSHead);
    write(sXSGPXHead);
    write(ProjectInfo::ADDRESS);
    write(sXSGPXHeadRest);
    write(sXSName);
    write("RoamTrace tracks");
    write(sXCName);
}

void ExporterToGPX::writeTrackEnd()
{
    write(sXCSegment);
    write(sXCTrack);
}

void ExporterToGPX::writeTrackStart(int trackIndex)
{
    std::array<char, 32> buf{};
    const std::string_view index(buf.data(), static_cast<std::size_t>(formatIdxTrack(buf, clampIndex(trackIndex))));
    write(sXSTrack);
    write(sXSName);
    write("Track number ");
    write(index);
    write(sXCName);
    write(sXSNum);
    write(index);
    write(sXCNum);
    write(sXSSegment);
}

void ExporterToGPX::addPoint(GeoPoint& p)
{
    // Every point is written, the track's first one included: it is where the track starts.
    const std::size_t j = nextPointIndex();
    std::array<char, 32> buf{};
    const std::span<char> b(buf);
    const auto number = [&](int length) { return std::string_view(buf.data(), static_cast<std::size_t>(length)); };
    write(sXSPoint);
    write(number(formatLatOrLon(b, p.lat)));
    write(sXIPoint);
    write(number(formatLatOrLon(b, p.lon)));
    write(sXI2Point);
    // An altitude that was not received has no element: written, -1 would draw the track at
    // -1 m in every program that reads it.
    if (p.hasAltitude()) {
        write(sXSEle);
        write(number(formatAltitude(b, p.altSeaLevel)));
        write(sXCEle);
    }
    if (const MeasuredPoint* m = p.asMeasuredPoint()) {
        formatDate(b, *m);
        write(sXSTime);
        // The time text starts past the year's sign position.
        write(std::string_view(buf.data() + 1, TIME_TEXT_LENGTH));
        write(sXCTime);
    }
    write(sXSName);
    write("point");
    write(number(formatIdxTrack(b, clampIndex(j))));
    write(sXCName);
    write(sXSSym);
    write(sXCSym);
    write(sXCPoint);
}

void ExporterToGPX::writeDocumentEnd()
{
    write(sXCGPXHead);
}

} // namespace roamtrace::gpsutils
