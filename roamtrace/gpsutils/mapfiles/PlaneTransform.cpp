#include "roamtrace/gpsutils/mapfiles/PlaneTransform.h"

#include <cmath>
#include <numbers>

namespace roamtrace::gpsutils {

namespace {

// What the toolkit's transform takes as 0.
bool nearZero(double v)
{
    return std::fabs(v) <= 1e-12;
}

} // namespace

PlaneTransform::Kind PlaneTransform::kind() const
{
    if (!nearZero(m12) || !nearZero(m21)) {
        return Kind::GENERAL;
    }
    if (!nearZero(m11 - 1.0) || !nearZero(m22 - 1.0)) {
        return Kind::SCALE;
    }
    if (!nearZero(dx) || !nearZero(dy)) {
        return Kind::TRANSLATE;
    }
    return Kind::IDENTITY;
}

PlaneTransform::Point PlaneTransform::apply(double x, double y) const
{
    switch (kind()) {
    case Kind::IDENTITY:
        return { x, y };
    case Kind::TRANSLATE:
        return { x + dx, y + dy };
    case Kind::SCALE:
        return { m11 * x + dx, m22 * y + dy };
    case Kind::GENERAL:
        break;
    }
    return { m11 * x + m21 * y + dx, m12 * x + m22 * y + dy };
}

bool PlaneTransform::inverse(PlaneTransform& dest) const
{
    switch (kind()) {
    case Kind::IDENTITY:
        dest = PlaneTransform();
        return true;
    case Kind::TRANSLATE:
        dest = PlaneTransform{ 1.0, 0.0, 0.0, 1.0, -dx, -dy };
        return true;
    case Kind::SCALE: {
        if (nearZero(m11) || nearZero(m22)) {
            return false;
        }
        const double sx = 1.0 / m11;
        const double sy = 1.0 / m22;
        dest = PlaneTransform{ sx, 0.0, 0.0, sy, -dx * sx, -dy * sy };
        return true;
    }
    case Kind::GENERAL:
        break;
    }
    const double det = determinant();
    if (nearZero(det)) {
        return false;
    }
    // The adjoint times the reciprocal of the determinant.
    const double r = 1.0 / det;
    dest = PlaneTransform{ m22 * r, -m12 * r, -m21 * r, m11 * r, (m21 * dy - m22 * dx) * r, (m12 * dx - m11 * dy) * r };
    return true;
}

bool PlaneTransform::isUnmirrored() const
{
    const double det = determinant();
    return det < 0.0 && std::isfinite(det) && std::isfinite(dx) && std::isfinite(dy);
}

double PlaneTransform::rotationDegrees() const
{
    return std::atan2(m12 + m21, m11 - m22) * 180.0 / std::numbers::pi;
}

} // namespace roamtrace::gpsutils
