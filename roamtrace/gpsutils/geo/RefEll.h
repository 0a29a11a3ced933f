#pragma once

namespace roamtrace::gpsutils {

// A reference ellipsoid. Lengths in metres.
class RefEll {
public:
    constexpr RefEll(double majAxis, double minAxis)
        : maj(majAxis), min(minAxis), ecc((majAxis * majAxis - minAxis * minAxis) / (majAxis * majAxis))
    { }

    constexpr double getMaj() const { return maj; }
    constexpr double getMin() const { return min; }
    constexpr double getEcc() const { return ecc; }

    static const RefEll AIRY_1830;
    static const RefEll WGS84;

    double maj; // semi-major axis, m
    double min; // semi-minor axis, m
    double ecc; // eccentricity squared
};

inline constexpr RefEll RefEll::AIRY_1830{ 6377563.396, 6356256.909 };
inline constexpr RefEll RefEll::WGS84{ 6378137.0, 6356752.3141 };

} // namespace roamtrace::gpsutils
