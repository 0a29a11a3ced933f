#include "roamtrace/gpsutils/formats/ExporterToGPX11.h"

#include "roamtrace/gpsutils/formats/ExporterToGPX.h"
#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/io/ProjectInfo.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace roamtrace::gpsutils {

namespace {

#define ROAMTRACE_GPX11_NS "http://www.topografix.com/GPX/1/1"
#define ROAMTRACE_TPX_NS "http://www.garmin.com/xmlschemas/TrackPointExtension/v2"

constexpr std::string_view sXSHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The root start tag, in pieces around the creator's version.
constexpr std::string_view sXSGPXHead = "<gpx version=\"1.1\" creator=\"";
constexpr std::string_view sXSGPXHeadRest =
    "\"\n"
    " xmlns=\"" ROAMTRACE_GPX11_NS "\"\n"
    " xmlns:gpxtpx=\"" ROAMTRACE_TPX_NS "\"\n"
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    " xsi:schemaLocation=\"" ROAMTRACE_GPX11_NS " " ROAMTRACE_GPX11_NS "/gpx.xsd " ROAMTRACE_TPX_NS
    " http://www.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\n";
constexpr std::string_view sXSMetadata = "<metadata>\n<name>RoamTrace tracks</name>\n<link href=\"";
constexpr std::string_view sXIMetadata = "\">\n<text>";
constexpr std::string_view sXCMetadata = "</text>\n</link>\n</metadata>\n";
constexpr std::string_view sXCGPXHead = "</gpx>\n";
constexpr std::string_view sXSTrack = "<trk>\n<trkseg>\n";
constexpr std::string_view sXCTrack = "</trkseg>\n</trk>\n";
constexpr std::string_view sXSPoint = "<trkpt lat=\"";
constexpr std::string_view sXIPoint = "\" lon=\"";
constexpr std::string_view sXI2Point = "\">\n";
constexpr std::string_view sXCPoint = "</trkpt>\n";
constexpr std::string_view sXSEle = "<ele>";
constexpr std::string_view sXCEle = "</ele>\n";
constexpr std::string_view sXSTime = "<time>";
constexpr std::string_view sXCTime = "</time>\n";
constexpr std::string_view sXSExtensions = "<extensions>\n<gpxtpx:TrackPointExtension>\n";
constexpr std::string_view sXCExtensions = "</gpxtpx:TrackPointExtension>\n</extensions>\n";
constexpr std::string_view sXSSpeed = "<gpxtpx:speed>";
constexpr std::string_view sXCSpeed = "</gpxtpx:speed>\n";
constexpr std::string_view sXSCourse = "<gpxtpx:course>";
constexpr std::string_view sXCCourse = "</gpxtpx:course>\n";

#undef ROAMTRACE_GPX11_NS
#undef ROAMTRACE_TPX_NS

constexpr double kKmhPerMetrePerSecond = 3.6;

bool isKnown(double value)
{
    return value >= 0.0 && std::isfinite(value);
}

// A fixed-width number without its sign position when that is a blank.
std::string_view withoutBlankSign(std::span<char> b, int length)
{
    const std::size_t n = static_cast<std::size_t>(length);
    return b[0] == ' ' ? std::string_view(b.data() + 1, n - 1) : std::string_view(b.data(), n);
}

int fixed(std::span<char> b, double value, int decimals)
{
    const auto r = std::to_chars(b.data(), b.data() + b.size(), value, std::chars_format::fixed, decimals);
    return static_cast<int>(r.ptr - b.data());
}

} // namespace

int ExporterToGPX11::formatSpeed(std::span<char> b, double kmh)
{
    return fixed(b, kmh / kKmhPerMetrePerSecond, 2);
}

int ExporterToGPX11::formatCourse(std::span<char> b, double degrees)
{
    double tenths = std::round(std::fmod(degrees, 360.0) * 10.0);
    if (tenths >= 3600.0)
        tenths = 0.0;
    return fixed(b, tenths / 10.0, 1);
}

void ExporterToGPX11::writeDocumentHead()
{
    write(sXSHead);
    write(sXSGPXHead);
    write(ProjectInfo::NAME);
    write(" ");
    write(ProjectInfo::VERSION);
    write(sXSGPXHeadRest);
    write(sXSMetadata);
    write(ProjectInfo::ADDRESS);
    write(sXIMetadata);
    write(ProjectInfo::NAME);
    write(" ");
    write(ProjectInfo::VERSION);
    write(sXCMetadata);
}

void ExporterToGPX11::writeDocumentEnd()
{
    write(sXCGPXHead);
}

void ExporterToGPX11::writeTrackStart(int /*index*/)
{
    write(sXSTrack);
}

void ExporterToGPX11::writeTrackEnd()
{
    write(sXCTrack);
}

void ExporterToGPX11::addPoint(GeoPoint& p)
{
    std::array<char, 32> buf{};
    const std::span<char> b(buf);
    write(sXSPoint);
    write(withoutBlankSign(b, ExporterToGPX::formatLatOrLon(b, p.lat)));
    write(sXIPoint);
    write(withoutBlankSign(b, ExporterToGPX::formatLatOrLon(b, p.lon)));
    write(sXI2Point);
    if (p.hasAltitude()) {
        write(sXSEle);
        write(withoutBlankSign(b, ExporterToGPX::formatAltitude(b, p.altSeaLevel)));
        write(sXCEle);
    }
    const MeasuredPoint* m = p.asMeasuredPoint();
    if (m != nullptr && m->date != 0) {
        ExporterToGPX::formatDate(b, *m);
        write(sXSTime);
        // The time text starts past the year's sign position.
        write(std::string_view(buf.data() + 1, ExporterToGPX::TIME_TEXT_LENGTH));
        write(sXCTime);
    }
    if (m != nullptr)
        writeExtensions(*m);
    write(sXCPoint);
}

void ExporterToGPX11::writeExtensions(const MeasuredPoint& m)
{
    const bool hasSpeed = isKnown(m.speed);
    const bool hasCourse = isKnown(m.heading);
    if (!hasSpeed && !hasCourse)
        return;
    std::array<char, 32> buf{};
    const auto number = [&](int length) { return std::string_view(buf.data(), static_cast<std::size_t>(length)); };
    write(sXSExtensions);
    // The extension's schema puts speed before course.
    if (hasSpeed) {
        write(sXSSpeed);
        write(number(formatSpeed(buf, m.speed)));
        write(sXCSpeed);
    }
    if (hasCourse) {
        write(sXSCourse);
        write(number(formatCourse(buf, m.heading)));
        write(sXCCourse);
    }
    write(sXCExtensions);
}

} // namespace roamtrace::gpsutils
