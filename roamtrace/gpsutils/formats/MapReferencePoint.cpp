#include "roamtrace/gpsutils/formats/MapReferencePoint.h"

#include "roamtrace/gpsutils/io/Converters.h"

#include <array>

namespace roamtrace::maputils {

using gpsutils::Converters;
using gpsutils::GeoPoint;

void MapReferencePoint::initialise()
{
    iX = -1;
    iY = -1;
    GeoPoint::initialise();
}

std::unique_ptr<GeoPoint> MapReferencePoint::getCopy() const
{
    auto copy = std::make_unique<MapReferencePoint>();
    copy->copyFrom(*this);
    return copy;
}

void MapReferencePoint::copyFrom(const GeoPoint& o)
{
    if (const auto* rp = dynamic_cast<const MapReferencePoint*>(&o)) {
        copyGeoFields(o);
        iX = rp->iX;
        iY = rp->iY;
    }
}

bool MapReferencePoint::readFromCsvLine(std::string_view line)
{
    std::array<double, 3> values{0.0, 0.0, 0.0};
    std::array<int, 2> pixel{0, 0};
    Converters::parseCSVSentence(CSVLINECODE, std::span<const char>(line.data(), line.size()), 0,
                                 static_cast<int>(line.size()) - 1, values, pixel, {});
    GeoPoint::initialise();
    lat = values[0];
    lon = values[1];
    altSeaLevel = values[2];
    iX = pixel[0];
    iY = pixel[1];
    return true;
}

int MapReferencePoint::formatInBuffer(std::span<char> buf)
{
    if (buf.size() < static_cast<std::size_t>(LINE_LENGTH)) {
        return 0;
    }
    int i = Converters::writeDblInBuffer(buf, 0, 9, 6, lat);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeDblInBuffer(buf, i, 10, 6, lon);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeDblInBuffer(buf, i, 7, 2, altSeaLevel);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeIntInBuffer(buf, i, 5, iX);
    buf[static_cast<std::size_t>(i++)] = ',';
    i = Converters::writeIntInBuffer(buf, i, 5, iY);
    buf[static_cast<std::size_t>(i++)] = '\n';
    return i;
}

} // namespace roamtrace::maputils
