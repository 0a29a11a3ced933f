#include "roamtrace/gpsutils/ExporterToKML.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/AtomicFileWriter.h"
#include "roamtrace/gpsutils/ProjectInfo.h"

#include <array>
#include <limits>
#include <string_view>

namespace roamtrace::gpsutils {

namespace {

constexpr std::string_view sXSHead = "<?xml version=\"1.0\" standalone=\"yes\"?>\n";
// The root start tag, in two pieces around the project's address.
constexpr std::string_view sXSKMLHead = "<kml creator=\"RoamTrace ";
constexpr std::string_view sXSKMLHeadRest = "/\" xmlns=\"http://earth.google.com/kml/2.0\">\n";
constexpr std::string_view sXCKMLHead = "</kml>";
constexpr std::string_view sXSDoc = "<Document>\n";
constexpr std::string_view sXCDoc = "</Document>\n";
constexpr std::string_view sXTVisibility = "<visibility>1</visibility>\n";
constexpr std::string_view sXTOpen = "<open>1</open>\n";
constexpr std::string_view sXSFolder = "<Folder>\n";
constexpr std::string_view sXCFolder = "</Folder>\n";
constexpr std::string_view sXSPlace = "<Placemark>\n";
constexpr std::string_view sXCPlace = "</Placemark>\n";
constexpr std::string_view sXSName = "<name>";
constexpr std::string_view sXCName = "</name>\n";
constexpr std::string_view sXSBold = "<b>";
constexpr std::string_view sXCBold = "</b>";
constexpr std::string_view sXSPoint = "<![CDATA[<span style=\"color:#";
constexpr std::string_view sXIPoint = "\">";
constexpr std::string_view sXCPoint = "</span>]]>";
constexpr std::string_view sXSLine = "<LineString>\n<coordinates>";
constexpr std::string_view sXCLine = "</coordinates>\n<tessellate>1</tessellate>\n</LineString>\n";
constexpr std::string_view sXSStyle = "<Style>\n<LineStyle>\n<color>";
constexpr std::string_view sXCStyle = "</color>\n<width>2</width>\n</LineStyle>\n</Style>\n";
constexpr std::string_view clTransparent = "CC";

constexpr std::array<std::string_view, 16> clMapRed = {
    "00", "00", "00", "00", "00", "00", "20", "60", "A0", "E0", "FF", "FF", "FF", "FF", "E0", "A0"};
constexpr std::array<std::string_view, 16> clMapGreen = {
    "00", "00", "20", "60", "A0", "E0", "FF", "FF", "FF", "FF", "E0", "A0", "60", "20", "00", "00"};
constexpr std::array<std::string_view, 16> clMapBlue = {
    "A0", "E0", "FF", "FF", "FF", "FF", "E0", "A0", "60", "20", "00", "00", "00", "00", "00", "00"};

constexpr std::size_t PROGRESS_STEP = 16384; // points between progress calls

std::string_view legendText(int dataKind)
{
    switch (dataKind) {
    case ExporterToKML::DF_ALTITUDE: return " Altitude (m)";
    case ExporterToKML::DF_TIME: return " Time (s)";
    case ExporterToKML::DF_SPEED: return " Speed (km/h)";
    default: return "";
    }
}

void writeHtmlColor(AtomicFileWriter& out, int c)
{
    out.write(clMapRed[c]);
    out.write(clMapGreen[c]);
    out.write(clMapBlue[c]);
}

int clampIndex(std::size_t index)
{
    return static_cast<int>(index < 10000 ? index : 9999);
}

// One point's "lon,lat,value" tuple, formatted once and used by the two segments it ends and
// starts. A tuple must hold no whitespace (readers split tuples at blanks), so the blank of each
// number's sign position is left out; a minus sign stays.
struct PositionText {
    std::array<char, 40> bytes{};
    std::size_t length = 0;

    void format(const GeoPoint& p, int dataKind)
    {
        std::array<char, 16> number{};
        length = 0;
        const auto append = [&](int n) {
            const std::size_t from = number[0] == ' ' ? 1 : 0;
            for (std::size_t i = from; i < static_cast<std::size_t>(n); ++i)
                bytes[length++] = number[i];
        };
        append(ExporterToKML::formatLatOrLon(number, p.lon));
        bytes[length++] = ',';
        append(ExporterToKML::formatLatOrLon(number, p.lat));
        bytes[length++] = ',';
        append(ExporterToKML::formatValue(number, ExporterToKML::valueOf(p, dataKind), dataKind));
    }
};

} // namespace

ExporterToKML::ExporterToKML(const TrackRecord& tr) : myTracks{&tr} {}

ExporterToKML::ExporterToKML(const std::vector<TrackRecord>& tracks)
{
    myTracks.reserve(tracks.size());
    for (const TrackRecord& t : tracks)
        myTracks.push_back(&t);
}

double ExporterToKML::valueOf(const GeoPoint& p, int dataKind)
{
    switch (dataKind) {
    case DF_ALTITUDE:
        return p.altSeaLevel;
    case DF_TIME:
        if (const TrackPoint* t = p.asTrackPoint())
            return t->durationHere;
        return 0.0;
    case DF_SPEED:
        if (const MeasuredPoint* m = p.asMeasuredPoint())
            return m->speed;
        return 0.0;
    default:
        return 0.0;
    }
}

void ExporterToKML::scanMinMaxLegendValues(int dataKind)
{
    double minVal = std::numeric_limits<double>::infinity();
    double maxVal = -std::numeric_limits<double>::infinity();
    bool anyPoint = false;
    for (const TrackRecord* t : myTracks) {
        const std::span<GeoPoint* const> points = t->points();
        for (std::size_t j = points.size(); j-- > 0;) {
            const double v = valueOf(*points[j], dataKind);
            anyPoint = true;
            if (v > maxVal)
                maxVal = v;
            if (v < minVal)
                minVal = v;
        }
    }
    if (!anyPoint) {
        minVal = 0.0;
        maxVal = 1.0;
    }
    if (maxVal == minVal)
        maxVal = minVal + 1.0;
    myMinVal = minVal;
    myMaxVal = maxVal;
}

int ExporterToKML::colorIndexOf(double value) const
{
    const double scaled =
        (value - myMinVal) * (COLOR_COUNT - 1) / (myMaxVal - myMinVal) + 0.5;
    // Values come from the scanned points and so lie between min and max; the clamp only
    // guards against values that do not (NaN gives 0).
    const int c = Converters::toInt(scaled);
    return c < 0 ? 0 : (c > COLOR_COUNT - 1 ? COLOR_COUNT - 1 : c);
}

int ExporterToKML::formatLatOrLon(std::span<char> b, double degrees)
{
    return Converters::writeDblInBuffer(b, 0, 10, 6, degrees);
}

int ExporterToKML::formatAltitude(std::span<char> b, double metres)
{
    return Converters::writeDblInBuffer(b, 0, 6, 1, metres);
}

int ExporterToKML::formatSpeed(std::span<char> b, double kmh)
{
    return Converters::writeDblInBuffer(b, 0, 5, 1, kmh);
}

int ExporterToKML::formatDuration(std::span<char> b, double seconds)
{
    return Converters::writeIntInBuffer(b, 0, 5, Converters::toInt(seconds));
}

int ExporterToKML::formatIdxPoint(std::span<char> b, int index)
{
    return Converters::writeIntInBuffer(b, 0, 4, index);
}

int ExporterToKML::formatValue(std::span<char> b, double value, int dataKind)
{
    switch (dataKind) {
    case DF_TIME: return formatDuration(b, value);
    case DF_SPEED: return formatSpeed(b, value);
    default: return formatAltitude(b, value);
    }
}

bool ExporterToKML::exportToFile(const std::string& file, int dataKind)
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
    const auto writeBuf = [&](int length) {
        out.write(std::string_view(buf.data(), static_cast<std::size_t>(length)));
    };

    out.write(sXSHead);
    out.write(sXSKMLHead);
    out.write(ProjectInfo::ADDRESS);
    out.write(sXSKMLHeadRest);
    out.write(sXSDoc);
    out.write(sXSName);
    out.write("RoamTrace tracks");
    out.write(sXCName);

    // Legend folder.
    out.write(sXSFolder);
    out.write(sXSName);
    out.write("Legend :");
    out.write(legendText(dataKind));
    scanMinMaxLegendValues(dataKind);
    out.write(sXCName);
    for (int c = 0; c < COLOR_COUNT; ++c) {
        const double v = myMinVal + (myMaxVal - myMinVal) * c / (COLOR_COUNT - 1);
        out.write(sXSPlace);
        out.write(sXSName);
        out.write(sXSPoint);
        writeHtmlColor(out, c);
        out.write(sXIPoint);
        out.write(sXSBold);
        writeBuf(formatValue(b, v, dataKind));
        out.write(sXCBold);
        out.write(sXCPoint);
        out.write(sXCName);
        out.write(sXTVisibility);
        out.write(sXCPlace);
    }
    out.write(sXTOpen);
    out.write(sXTVisibility);
    out.write(sXCFolder);

    // Tracks folder.
    out.write(sXSFolder);
    out.write(sXSName);
    out.write("Tracks");
    out.write(sXCName);
    std::array<PositionText, 2> slots;
    for (std::size_t i = 0; i < myTracks.size(); ++i) {
        out.write(sXSFolder);
        out.write(sXSName);
        out.write("Track");
        writeBuf(formatIdxPoint(b, clampIndex(i)));
        out.write(sXCName);

        const std::span<GeoPoint* const> points = myTracks[i]->points();
        std::size_t previous = 0;
        if (!points.empty())
            slots[previous].format(*points[0], dataKind);
        for (std::size_t j = 1; j < points.size(); ++j) {
            const std::size_t current = 1 - previous;
            const GeoPoint& p = *points[j];
            slots[current].format(p, dataKind);
            const int c = colorIndexOf(valueOf(p, dataKind));

            out.write(sXSPlace);
            out.write(sXSName);
            out.write(sXSPoint);
            writeHtmlColor(out, c);
            out.write(sXIPoint);
            out.write("path");
            writeBuf(formatIdxPoint(b, clampIndex(j)));
            out.write(sXCPoint);
            out.write(sXCName);

            out.write(sXSLine);
            out.write(std::string_view(slots[previous].bytes.data(), slots[previous].length));
            out.write(" ");
            out.write(std::string_view(slots[current].bytes.data(), slots[current].length));
            out.write(sXCLine);

            out.write(sXSStyle);
            out.write(clTransparent);
            out.write(clMapBlue[c]);
            out.write(clMapGreen[c]);
            out.write(clMapRed[c]);
            out.write(sXCStyle);
            out.write(sXCPlace);

            previous = current;
            if (myProgress && (j % PROGRESS_STEP) == 0)
                myProgress(static_cast<double>(donePoints + j) / static_cast<double>(totalPoints));
        }
        donePoints += points.size();
        out.write(sXCFolder);
    }
    out.write(sXCFolder);
    out.write(sXTOpen);
    out.write(sXTVisibility);
    out.write(sXCDoc);
    out.write(sXCKMLHead);

    if (!out.commit()) {
        myError = out.errorText();
        return false;
    }
    if (myProgress)
        myProgress(1.0);
    return true;
}

} // namespace roamtrace::gpsutils
