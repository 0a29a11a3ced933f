#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace roamtrace::gpsutils {

// A position tied to one pixel of a map image: one line of a map reference file.
// Standard C++ only, so that the reference file reader can be fuzzed with the core.
class MapReferencePoint : public GeoPoint {
public:
    static constexpr std::string_view CSVLINECODE = "VVVII";
    static constexpr int LINE_LENGTH = 46; // bytes of a point line, line feed included

    MapReferencePoint() = default;
    MapReferencePoint(double latDeg, double lonDeg, std::int32_t x, std::int32_t y)
        : GeoPoint(latDeg, lonDeg, 0.0), iX(x), iY(y)
    { }
    MapReferencePoint(const MapReferencePoint&) = default;
    MapReferencePoint& operator=(const MapReferencePoint&) = default;

    void initialise() override;
    std::unique_ptr<GeoPoint> getCopy() const override;
    // Takes the pixel too when o is a MapReferencePoint; nothing happens for other kinds.
    void copyFrom(const GeoPoint& o) override;

    // "lat,lon,alt,x,y" with any number widths (NumberField). False, with nothing
    // changed, unless there are five numbers within range: the latitude within 90, the
    // longitude within 180, the pixel on the image of the given size (when it is known,
    // greater than 0).
    [[nodiscard]] bool readFromCsvLine(std::string_view line, std::int32_t width = -1, std::int32_t height = -1);
    // The 46-byte point line, line feed included; returns its length (0 when buf is short).
    [[nodiscard]] int formatInBuffer(std::span<char> buf) override;

    std::int32_t iX = -1; // pixel column, 0 = leftmost; -1 when not set
    std::int32_t iY = -1; // pixel row, 0 = top; -1 when not set
    // The EPSG code of the projected grid the position was given in (32632 for UTM zone 32
    // north, 27700), so that a map whose points all share one is fitted in that grid's plane;
    // 0 for a position given in degrees or taken from the receiver. Not on the point line.
    std::int32_t gridCode = 0;
};

} // namespace roamtrace::gpsutils
