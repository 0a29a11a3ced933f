#include "roamtrace/gpsutils/mapfiles/GridPlaneFit.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

namespace {

// As TangentPlaneFit: points nearer to a line than this share of their spread along it.
constexpr double MINSPREADRATIO = 0.05;

// The affine map from (u, v) to (p, q) of least squared error in (p, q); false when the (u, v)
// are (nearly) in a line.
bool leastSquares(std::span<const GridPlaneFit::Sample> s, bool fromGrid, PlaneTransform& out)
{
    const auto n = static_cast<double>(s.size());
    const auto u = [&](const GridPlaneFit::Sample& k) { return fromGrid ? k.easting : k.x; };
    const auto v = [&](const GridPlaneFit::Sample& k) { return fromGrid ? k.northing : k.y; };
    const auto p = [&](const GridPlaneFit::Sample& k) { return fromGrid ? k.x : k.easting; };
    const auto q = [&](const GridPlaneFit::Sample& k) { return fromGrid ? k.y : k.northing; };
    double mu = 0, mv = 0, mp = 0, mq = 0;
    for (const auto& k : s) {
        mu += u(k);
        mv += v(k);
        mp += p(k);
        mq += q(k);
    }
    mu /= n;
    mv /= n;
    mp /= n;
    mq /= n;
    double cuu = 0, cvv = 0, cuv = 0, cup = 0, cvp = 0, cuq = 0, cvq = 0;
    for (const auto& k : s) {
        const double du = u(k) - mu, dv = v(k) - mv, dp = p(k) - mp, dq = q(k) - mq;
        cuu += du * du;
        cvv += dv * dv;
        cuv += du * dv;
        cup += du * dp;
        cvp += dv * dp;
        cuq += du * dq;
        cvq += dv * dq;
    }
    const double trace = cuu + cvv;
    const double root = std::sqrt(std::max(0.0, (cuu - cvv) * (cuu - cvv) + 4.0 * cuv * cuv));
    if (!((trace - root) / 2.0 > MINSPREADRATIO * MINSPREADRATIO * (trace + root) / 2.0))
        return false;
    const double det = cuu * cvv - cuv * cuv;
    if (!(det > 0.0))
        return false;
    const double a = (cup * cvv - cvp * cuv) / det; // p per u
    const double b = (cvp * cuu - cup * cuv) / det; // p per v
    const double c = (cuq * cvv - cvq * cuv) / det; // q per u
    const double d = (cvq * cuu - cuq * cuv) / det; // q per v
    out = PlaneTransform{ a, c, b, d, mp - a * mu - b * mv, mq - c * mu - d * mv };
    return true;
}

} // namespace

bool GridPlaneFit::fit(std::span<const Sample> samples)
{
    if (samples.size() < 3)
        return false;
    // Each direction fitted by itself, as GDAL fits its forward and its inverse polynomial:
    // with more than three points the two least-squares fits are not each other's inverse.
    PlaneTransform toPixel, toGrid;
    if (!leastSquares(samples, true, toPixel) || !leastSquares(samples, false, toGrid) || !toPixel.isUnmirrored())
        return false;
    myGridToPixel = toPixel;
    myPixelToGrid = toGrid;
    return true;
}

double GridPlaneFit::residualPixels(const Sample& s) const
{
    const PlaneTransform::Point p = myGridToPixel.apply(s.easting, s.northing);
    return std::hypot(p.x - s.x, p.y - s.y);
}

double GridPlaneFit::residualMetres(const Sample& s) const
{
    const PlaneTransform::Point g = myPixelToGrid.apply(s.x, s.y);
    return std::hypot(g.x - s.easting, g.y - s.northing);
}

} // namespace roamtrace::gpsutils
