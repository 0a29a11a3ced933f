#include "roamtrace/gpsutils/formats/ExporterToKML.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/io/ProjectInfo.h"

#include <array>
#include <cmath>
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

constexpr std::array<std::string_view, 16> clMapRed = { "00", "00", "00", "00", "00", "00", "20", "60", "A0", "E0",
    "FF", "FF", "FF", "FF", "E0", "A0" };
constexpr std::array<std::string_view, 16> clMapGreen = { "00", "00", "20", "60", "A0", "E0", "FF", "FF", "FF", "FF",
    "E0", "A0", "60", "20", "00", "00" };
constexpr std::array<std::string_view, 16> clMapBlue = { "A0", "E0", "FF", "FF", "FF", "FF", "E0", "A0", "60", "20",
    "00", "00", "00", "00", "00", "00" };

std::string_view legendText(int dataKind)
{
    switch (dataKind) {
    case ExporterToKML::DF_ALTITUDE:
        return " Altitude (m)";
    case ExporterToKML::DF_TIME:
        return " Time (s)";
    case ExporterToKML::DF_SPEED:
        return " Speed (km/h)";
    case ExporterToKML::DF_SPEED_KNOTS:
        return " Speed (Kt)";
    case ExporterToKML::DF_SPEED_MPH:
        return " Speed (mph)";
    case ExporterToKML::DF_ALTITUDE_FEET:
        return " Altitude (ft)";
    default:
        return "";
    }
}

int clampIndex(std::size_t index)
{
    return static_cast<int>(index < 10000 ? index : 9999);
}

} // namespace

// A tuple must hold no whitespace (readers split tuples at blanks), so the blank of each
// number's sign position is left out; a minus sign stays.
void ExporterToKML::PositionText::format(const GeoPoint& p, int dataKind)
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
    // A value the receiver did not send has no third coordinate, which KML allows: the
    // position lies on the ground instead of at -1 m (or at a speed of -1 taken for a height).
    if (!ExporterToKML::hasValue(p, dataKind))
        return;
    bytes[length++] = ',';
    if (dataKind == ExporterToKML::DF_ALTITUDE_FEET) // a KML height is in metres
        append(ExporterToKML::formatAltitude(number, p.altSeaLevel));
    else
        append(ExporterToKML::formatValue(number, ExporterToKML::valueOf(p, dataKind), dataKind));
}

void ExporterToKML::LegendRange::add(const GeoPoint& p, int dataKind)
{
    if (!hasValue(p, dataKind)) {
        return; // an unknown altitude is not 0 m: it stays out of the legend
    }
    const double v = valueOf(p, dataKind);
    if (v > max)
        max = v;
    if (v < min)
        min = v;
}

void ExporterToKML::setLegend(int dataKind, const LegendRange& range)
{
    myDataKind = dataKind;
    double minVal = range.min;
    double maxVal = range.max;
    if (!(minVal <= maxVal)) { // no point at all
        minVal = 0.0;
        maxVal = 1.0;
    }
    if (maxVal == minVal)
        maxVal = minVal + 1.0;
    myMinVal = minVal;
    myMaxVal = maxVal;
}

ExporterToKML::ExporterToKML(const TrackRecord& tr) : myTracks{ &tr }
{ }

ExporterToKML::ExporterToKML(const std::vector<TrackRecord>& tracks)
{
    myTracks.reserve(tracks.size());
    for (const TrackRecord& t : tracks)
        myTracks.push_back(&t);
}

bool ExporterToKML::hasValue(const GeoPoint& p, int dataKind)
{
    // -1 is what the receiver did not send: an altitude, or a speed (no RMC or VTG).
    switch (dataKind) {
    case DF_ALTITUDE:
    case DF_ALTITUDE_FEET:
        return p.hasAltitude();
    case DF_SPEED:
    case DF_SPEED_KNOTS:
    case DF_SPEED_MPH:
        if (const MeasuredPoint* m = p.asMeasuredPoint())
            return m->speed >= 0.0 && std::isfinite(m->speed);
        return true; // a plain point counts 0
    default:
        return true;
    }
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
    case DF_SPEED_KNOTS:
    case DF_SPEED_MPH:
        if (const MeasuredPoint* m = p.asMeasuredPoint())
            return UnitSystem::of(dataKind == DF_SPEED_MPH ? UnitSystem::IMPERIAL : UnitSystem::NAUTICAL)
                .speed(m->speed);
        return 0.0;
    case DF_ALTITUDE_FEET:
        return UnitSystem::of(UnitSystem::IMPERIAL).height(p.altSeaLevel);
    default:
        return 0.0;
    }
}

int ExporterToKML::kindInUnits(int dataKind, const UnitSystem& units)
{
    // By the units' index: speed, altitude.
    static constexpr int kKinds[UnitSystem::COUNT][2] = {
        { DF_SPEED, DF_ALTITUDE },
        { DF_SPEED_KNOTS, DF_ALTITUDE },
        { DF_SPEED_MPH, DF_ALTITUDE_FEET },
    };
    if (dataKind == DF_SPEED)
        return kKinds[units.index][0];
    if (dataKind == DF_ALTITUDE)
        return kKinds[units.index][1];
    return dataKind;
}

void ExporterToKML::scanMinMaxLegendValues(int dataKind)
{
    LegendRange range;
    for (const TrackRecord* t : myTracks) {
        for (const GeoPoint* p : t->points())
            range.add(*p, dataKind);
    }
    setLegend(dataKind, range);
}

int ExporterToKML::colorIndexOf(double value) const
{
    const double scaled = (value - myMinVal) * (COLOR_COUNT - 1) / (myMaxVal - myMinVal) + 0.5;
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

int ExporterToKML::formatFeet(std::span<char> b, double feet)
{
    return Converters::writeDblInBuffer(b, 0, 7, 1, feet);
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
    case DF_TIME:
        return formatDuration(b, value);
    case DF_SPEED:
    case DF_SPEED_KNOTS:
    case DF_SPEED_MPH:
        return formatSpeed(b, value);
    case DF_ALTITUDE_FEET:
        return formatFeet(b, value);
    default:
        return formatAltitude(b, value);
    }
}

void ExporterToKML::writeBuf(std::span<const char> b, int length)
{
    write(std::string_view(b.data(), static_cast<std::size_t>(length)));
}

void ExporterToKML::writeHtmlColor(int c)
{
    write(clMapRed[c]);
    write(clMapGreen[c]);
    write(clMapBlue[c]);
}

void ExporterToKML::writeHead()
{
    myTrackIndex = -1;
    isTrackOpen = false;
    std::array<char, 32> buf{};
    const std::span<char> b(buf);
    write(sXSHead);
    write(sXSKMLHead);
    write(ProjectInfo::ADDRESS);
    write(sXSKMLHeadRest);
    write(sXSDoc);
    write(sXSName);
    write("RoamTrace tracks");
    write(sXCName);

    // Legend folder.
    write(sXSFolder);
    write(sXSName);
    write("Legend :");
    write(legendText(myDataKind));
    write(sXCName);
    for (int c = 0; c < COLOR_COUNT; ++c) {
        const double v = myMinVal + (myMaxVal - myMinVal) * c / (COLOR_COUNT - 1);
        write(sXSPlace);
        write(sXSName);
        write(sXSPoint);
        writeHtmlColor(c);
        write(sXIPoint);
        write(sXSBold);
        writeBuf(b, formatValue(b, v, myDataKind));
        write(sXCBold);
        write(sXCPoint);
        write(sXCName);
        write(sXTVisibility);
        write(sXCPlace);
    }
    write(sXTOpen);
    write(sXTVisibility);
    write(sXCFolder);

    // Tracks folder.
    write(sXSFolder);
    write(sXSName);
    write("Tracks");
    write(sXCName);
}

void ExporterToKML::endTrack()
{
    if (isTrackOpen) {
        write(sXCFolder);
        isTrackOpen = false;
    }
}

void ExporterToKML::beginTrack()
{
    endTrack();
    ++myTrackIndex;
    myPointIndex = 0;
    isTrackOpen = true;
    std::array<char, 32> buf{};
    write(sXSFolder);
    write(sXSName);
    write("Track");
    writeBuf(buf, formatIdxPoint(buf, myTrackIndex < 10000 ? myTrackIndex : 9999));
    write(sXCName);
}

void ExporterToKML::addPoint(GeoPoint& p)
{
    // Each point after the first ends a segment coloured by its own value.
    const std::size_t j = myPointIndex++;
    if (j == 0) {
        myPrevious = 0;
        mySlots[myPrevious].format(p, myDataKind);
        return;
    }
    const std::size_t current = 1 - myPrevious;
    mySlots[current].format(p, myDataKind);
    // A point without the value keeps the colour of the one before it.
    const int c = hasValue(p, myDataKind) ? colorIndexOf(valueOf(p, myDataKind)) : myLastColour;
    myLastColour = c;
    std::array<char, 32> buf{};

    write(sXSPlace);
    write(sXSName);
    write(sXSPoint);
    writeHtmlColor(c);
    write(sXIPoint);
    write("path");
    writeBuf(buf, formatIdxPoint(buf, clampIndex(j)));
    write(sXCPoint);
    write(sXCName);

    write(sXSLine);
    write(std::string_view(mySlots[myPrevious].bytes.data(), mySlots[myPrevious].length));
    write(" ");
    write(std::string_view(mySlots[current].bytes.data(), mySlots[current].length));
    write(sXCLine);

    write(sXSStyle);
    write(clTransparent);
    write(clMapBlue[c]);
    write(clMapGreen[c]);
    write(clMapRed[c]);
    write(sXCStyle);
    write(sXCPlace);
    myPrevious = current;
}

void ExporterToKML::writeTail()
{
    endTrack();
    write(sXCFolder);
    write(sXTOpen);
    write(sXTVisibility);
    write(sXCDoc);
    write(sXCKMLHead);
}

Result<void> ExporterToKML::exportToFile(const std::string& file, int dataKind)
{
    scanMinMaxLegendValues(dataKind);
    return writeRecords(file, myTracks, myProgress);
}

} // namespace roamtrace::gpsutils
