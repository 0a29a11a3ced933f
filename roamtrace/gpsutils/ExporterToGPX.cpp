#include "roamtrace/gpsutils/ExporterToGPX.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/AtomicFileWriter.h"
#include "roamtrace/gpsutils/ProjectInfo.h"

#include <array>
#include <chrono>
#include <string_view>

namespace roamtrace::gpsutils {

namespace {

#define ROAMTRACE_GPX_NS "http://www.topografix.com/GPX/1/0"
#define ROAMTRACE_TOPOGRAFIX_NS "http://www.topografix.com/GPX/Private/TopoGrafix/0/1"

constexpr std::string_view sXSHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"details.xsl\"?>\n";
// The root start tag, in two pieces around the project's address.
constexpr std::string_view sXSGPXHead =
    "<gpx\n"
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

constexpr std::size_t PROGRESS_STEP = 16384; // points between progress calls

// Index texts show 9999 for anything larger; clamping first keeps the int conversion exact.
int clampIndex(std::size_t index)
{
    return static_cast<int>(index < 10000 ? index : 9999);
}

} // namespace

ExporterToGPX::ExporterToGPX(const TrackRecord& tr) : myTracks{&tr} {}

ExporterToGPX::ExporterToGPX(const std::vector<TrackRecord>& tracks)
{
    myTracks.reserve(tracks.size());
    for (const TrackRecord& t : tracks)
        myTracks.push_back(&t);
}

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
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<seconds>(p.measureTime - day)};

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

bool ExporterToGPX::exportToFile(const std::string& file, int /*dataFlag*/)
{
    myError.clear();
    AtomicFileWriter out;
    if (!out.open(file)) {
        myError = out.errorText();
        return false;
    }

    std::size_t totalPoints = 0;
    for (const TrackRecord* t : myTracks)
        totalPoints += t->size();
    std::size_t donePoints = 0;

    std::array<char, 32> buf{};
    const std::span<char> b(buf);
    const auto number = [&](int length) {
        return std::string_view(buf.data(), static_cast<std::size_t>(length));
    };
    out.write(sXSHead);
    out.write(sXSGPXHead);
    out.write(ProjectInfo::ADDRESS);
    out.write(sXSGPXHeadRest);
    out.write(sXSName);
    out.write("RoamTrace tracks");
    out.write(sXCName);

    for (std::size_t i = 0; i < myTracks.size(); ++i) {
        const int trackIndex = clampIndex(i);
        out.write(sXSTrack);
        out.write(sXSName);
        out.write("Track number ");
        out.write(number(formatIdxTrack(b, trackIndex)));
        out.write(sXCName);
        out.write(sXSNum);
        out.write(number(formatIdxTrack(b, trackIndex)));
        out.write(sXCNum);
        out.write(sXSSegment);

        const std::span<GeoPoint* const> points = myTracks[i]->points();
        for (std::size_t j = 1; j < points.size(); ++j) {
            const GeoPoint& p = *points[j];
            out.write(sXSPoint);
            out.write(number(formatLatOrLon(b, p.lat)));
            out.write(sXIPoint);
            out.write(number(formatLatOrLon(b, p.lon)));
            out.write(sXI2Point);
            out.write(sXSEle);
            out.write(number(formatAltitude(b, p.altSeaLevel)));
            out.write(sXCEle);
            if (const MeasuredPoint* m = p.asMeasuredPoint()) {
                formatDate(b, *m);
                out.write(sXSTime);
                // The time text starts past the year's sign position.
                out.write(std::string_view(buf.data() + 1, TIME_TEXT_LENGTH));
                out.write(sXCTime);
            }
            out.write(sXSName);
            out.write("point");
            out.write(number(formatIdxTrack(b, clampIndex(j))));
            out.write(sXCName);
            out.write(sXSSym);
            out.write(sXCSym);
            out.write(sXCPoint);
            if (myProgress && (j % PROGRESS_STEP) == 0)
                myProgress(static_cast<double>(donePoints + j) / static_cast<double>(totalPoints));
        }
        donePoints += points.size();
        out.write(sXCSegment);
        out.write(sXCTrack);
    }
    out.write(sXCGPXHead);

    if (!out.commit()) {
        myError = out.errorText();
        return false;
    }
    if (myProgress)
        myProgress(1.0);
    return true;
}

} // namespace roamtrace::gpsutils
