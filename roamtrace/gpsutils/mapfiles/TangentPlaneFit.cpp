#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"

#include "roamtrace/gpsutils/mapfiles/TangentPlane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace roamtrace::gpsutils {

namespace {

// Points nearer to a line than this share of their spread along it leave the skew to the
// clicking errors: the pair transform is safer then.
constexpr double MINSPREADRATIO = 0.05;

} // namespace

bool TangentPlaneFit::fit(const GeoPoint& firstGuess, double cx, double cy, std::span<Sample> samples)
{
    return fitPoints(
        firstGuess, cx, cy, samples.size(),
        [&](std::size_t k) {
            return PlaneTransform::Point{ samples[k].x, samples[k].y };
        },
        [&](std::size_t k) -> GeoPoint& { return samples[k].position; });
}

bool TangentPlaneFit::fit(const GeoPoint& firstGuess, double cx, double cy, std::span<MapReferencePoint> points)
{
    // The points themselves, not copies: their Cartesian form is computed once and kept.
    return fitPoints(
        firstGuess, cx, cy, points.size(),
        [&](std::size_t k) {
            return PlaneTransform::Point{ static_cast<double>(points[k].iX), static_cast<double>(points[k].iY) };
        },
        [&](std::size_t k) -> GeoPoint& { return points[k]; });
}

template <class PixelOf, class PositionOf>
bool TangentPlaneFit::fitPoints(const GeoPoint& firstGuess, double cx, double cy, std::size_t n, const PixelOf& pixelOf,
    const PositionOf& positionOf)
{
    if (n < 3) {
        return false;
    }
    GeoPoint centre;
    centre.copyFrom(firstGuess);
    GeoPoint moved;
    GeoDirection north;
    GeoDirection east;
    GeoDirection v;
    PlaneTransform fitted;
    std::vector<std::array<double, 2>> plane(n);
    for (int pass = 0; pass < 3; ++pass) {
        centre.computeCartesian();
        GeoDirection::vectorsNorthEast(centre, north, east);
        double me = 0.0, mn = 0.0, mx = 0.0, my = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const PlaneTransform::Point m = TangentPlane::planeOf(centre, north, east, positionOf(k), v);
            plane[k] = { m.x, m.y };
            me += plane[k][0];
            mn += plane[k][1];
            const PlaneTransform::Point p = pixelOf(k);
            mx += p.x;
            my += p.y;
        }
        const auto count = static_cast<double>(n);
        me /= count;
        mn /= count;
        mx /= count;
        my /= count;
        double cee = 0.0, cnn = 0.0, cen = 0.0, cex = 0.0, cnx = 0.0, cey = 0.0, cny = 0.0;
        double cxx = 0.0, cyy = 0.0, cxy = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double e = plane[k][0] - me;
            const double m = plane[k][1] - mn;
            const PlaneTransform::Point p = pixelOf(k);
            const double x = p.x - mx;
            const double y = p.y - my;
            cee += e * e;
            cnn += m * m;
            cen += e * m;
            cex += e * x;
            cnx += m * x;
            cey += e * y;
            cny += m * y;
            cxx += x * x;
            cyy += y * y;
            cxy += x * y;
        }
        // Spread of the pixels across their main direction against along it.
        const double trace = cxx + cyy;
        const double root = std::sqrt(std::max(0.0, (cxx - cyy) * (cxx - cyy) + 4.0 * cxy * cxy));
        const double across = (trace - root) / 2.0;
        const double along = (trace + root) / 2.0;
        // Relative to the image's own shape, (cx, cy) being its centre: points across the
        // whole of a long strip are spread as far as they can be.
        const double shape = std::max(cx, cy) > 0.0 ? std::min(1.0, std::min(cx, cy) / std::max(cx, cy)) : 1.0;
        const double ratio = MINSPREADRATIO * shape;
        if (!(across > ratio * ratio * along)) {
            return false;
        }
        const double det = cee * cnn - cen * cen;
        if (!(det > 0.0)) {
            return false;
        }
        const double a = (cex * cnn - cnx * cen) / det; // x per metre east
        const double b = (cnx * cee - cex * cen) / det; // x per metre north
        const double c = (cey * cnn - cny * cen) / det; // y per metre east
        const double d = (cny * cee - cey * cen) / det; // y per metre north
        fitted = PlaneTransform{ a, c, b, d, mx - a * me - b * mn, my - c * me - d * mn };
        if (!fitted.isUnmirrored()) {
            return false;
        }
        if (pass == 2) {
            break;
        }
        // Without an inverse (a determinant within 1e-12 of 0, below a micro-pixel per metre)
        // the identity stands in: the centre then moves by the pixel's numbers in metres.
        PlaneTransform pixelToPlane;
        static_cast<void>(fitted.inverse(pixelToPlane));
        const PlaneTransform::Point atCentre = pixelToPlane.apply(cx, cy);
        centre.moveBy(true, east, atCentre.x, north, atCentre.y, moved);
        centre.copyFrom(moved);
    }
    myCentre.copyFrom(centre);
    myNorth = north;
    myEast = east;
    myPlaneToPixel = fitted;
    return true;
}

void TangentPlaneFit::pixelOf(GeoPoint& position, double& x, double& y)
{
    const PlaneTransform::Point p =
        myPlaneToPixel.apply(TangentPlane::planeOf(myCentre, myNorth, myEast, position, myScratch));
    x = p.x;
    y = p.y;
}

double TangentPlaneFit::residual(GeoPoint& position, double x, double y)
{
    double px = 0;
    double py = 0;
    pixelOf(position, px, py);
    return std::hypot(px - x, py - y);
}

double TangentPlaneFit::maxResidual(std::span<Sample> samples)
{
    double worst = 0.0;
    for (Sample& s : samples) {
        worst = std::max(worst, residual(s.position, s.x, s.y));
    }
    return worst;
}

} // namespace roamtrace::gpsutils
