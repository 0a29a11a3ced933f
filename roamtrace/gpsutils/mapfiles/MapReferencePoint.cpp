#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/io/NumberField.h"

#include <array>

namespace roamtrace::gpsutils {

void MapReferencePoint::initialise()
{
    iX = -1;
    iY = -1;
    gridCode = 0;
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
        gridCode = rp->gridCode;
    }
}

bool MapReferencePoint::readFromCsvLine(std::string_view line, std::int32_t width, std::int32_t height)
{
    std::string_view f[5];
    if (NumberField::split(line, f) != 5) {
        return false;
    }
    // Taps outside the image add no point, so a pixel lies on the image of the given size;
    // without a known size, anywhere the field can say.
    const long long minX = width > 0 ? 0 : -99999;
    const long long maxX = width > 0 ? width - 1LL : 99999;
    const long long minY = height > 0 ? 0 : -99999;
    const long long maxY = height > 0 ? height - 1LL : 99999;
    const auto la = NumberField::decimal(f[0], -90.0, 90.0);
    const auto lo = NumberField::decimal(f[1], -180.0, 180.0);
    const auto alt = NumberField::decimal(f[2], -GeoPoint::MAX_FIELD_VALUE, GeoPoint::MAX_FIELD_VALUE);
    const auto x = NumberField::integer(f[3], minX, maxX);
    const auto y = NumberField::integer(f[4], minY, maxY);
    if (!la || !lo || !alt || !x || !y) {
        return false;
    }
    GeoPoint::initialise();
    lat = *la;
    lon = *lo;
    altSeaLevel = *alt;
    iX = static_cast<std::int32_t>(*x);
    iY = static_cast<std::int32_t>(*y);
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

} // namespace roamtrace::gpsutils
