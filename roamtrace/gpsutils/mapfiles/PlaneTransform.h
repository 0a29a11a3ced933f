#pragma once

namespace roamtrace::gpsutils {

// An affine map of the plane, 2 x 3 doubles: a point (x, y) goes to
//   x' = m11 x + m21 y + dx,   y' = m12 x + m22 y + dy.
// Between metres east, north in the plane tangent to the Earth at a map's centre and image
// pixels (x right, y down), in either direction.
//
// The layout and the arithmetic are those of the drawing toolkit's 2-D transform (QTransform
// with m13 = m23 = 0, m33 = 1): terms within 1e-12 of their identity value are taken as exact,
// the inverse multiplies by the reciprocal of the determinant. So a transform built here and
// one built there from the same six numbers give the same pixels and positions to the bit.
class PlaneTransform {
public:
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    // Metres to pixels of a north-up map: scale pixels per metre, the plane's origin at pixel
    // (cx, cy), rows growing southward.
    static PlaneTransform northUp(double scale, double cx, double cy)
    {
        return PlaneTransform{ scale, 0.0, 0.0, -scale, cx, cy };
    }

    Point apply(double x, double y) const;
    Point apply(Point p) const { return apply(p.x, p.y); }
    // The inverse into dest; false (dest unchanged) when the determinant is (nearly) 0.
    [[nodiscard]] bool inverse(PlaneTransform& dest) const;
    double determinant() const { return m11 * m22 - m21 * m12; }
    // Every term finite, and a negative determinant: a map seen from above with rows growing
    // downward. A mirrored map (or no map at all) is false.
    bool isUnmirrored() const;
    // Clockwise angle of the image against north up, degrees: the rotation part of the
    // transform (its polar decomposition); east goes to (cos, sin), north to (sin, -cos).
    double rotationDegrees() const;

    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

private:
    enum class Kind { IDENTITY, TRANSLATE, SCALE, GENERAL };
    Kind kind() const;
};

} // namespace roamtrace::gpsutils
