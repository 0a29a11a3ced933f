#include "roamtrace/maputils/TangentPlaneFit.h"

#include <cmath>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;

namespace {

// Solves the 3x3 system m v = r (Cramer); false when singular.
[[nodiscard]] bool solve3(const std::array<double, 9>& m, const std::array<double, 3>& r, std::array<double, 3>& v)
{
    auto det = [](const std::array<double, 9>& a) {
        return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
               a[2] * (a[3] * a[7] - a[4] * a[6]);
    };
    const double d = det(m);
    if (!(std::fabs(d) > 1e-12) || !std::isfinite(d)) {
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        std::array<double, 9> mc = m;
        for (int row = 0; row < 3; ++row) {
            mc[static_cast<std::size_t>(row * 3 + c)] = r[static_cast<std::size_t>(row)];
        }
        v[static_cast<std::size_t>(c)] = det(mc) / d;
    }
    return true;
}

} // namespace

void TangentPlaneFit::plane(GeoPoint& position, double& e, double& n)
{
    const GeoDirection& v = myCentre.directionTo(position, myScratch);
    e = v.x * myEast.x + v.y * myEast.y + v.z * myEast.z;
    n = v.x * myNorth.x + v.y * myNorth.y + v.z * myNorth.z;
}

bool TangentPlaneFit::fit(const GeoPoint& centre, std::span<Sample> samples)
{
    if (samples.size() < 3) {
        return false;
    }
    myCentre = centre;
    myCentre.computeCartesian();
    GeoDirection::vectorsNorthEast(myCentre, myNorth, myEast);
    // Pixels are taken relative to their mean, which keeps the normal equations well scaled.
    double mx = 0;
    double my = 0;
    for (const Sample& s : samples) {
        mx += s.x;
        my += s.y;
    }
    mx /= static_cast<double>(samples.size());
    my /= static_cast<double>(samples.size());
    std::array<double, 9> m{};
    std::array<double, 3> re{};
    std::array<double, 3> rn{};
    for (Sample& s : samples) {
        double e = 0;
        double n = 0;
        plane(s.position, e, n);
        const std::array<double, 3> row{1.0, s.x - mx, s.y - my};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                m[i * 3 + j] += row[i] * row[j];
            }
            re[i] += row[i] * e;
            rn[i] += row[i] * n;
        }
    }
    std::array<double, 3> a{};
    std::array<double, 3> b{};
    if (!solve3(m, re, a) || !solve3(m, rn, b)) {
        return false;
    }
    myA = {a[0] - a[1] * mx - a[2] * my, a[1], a[2]};
    myB = {b[0] - b[1] * mx - b[2] * my, b[1], b[2]};
    const double det = myA[1] * myB[2] - myA[2] * myB[1];
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) {
        return false;
    }
    myInverse = {myB[2] / det, -myA[2] / det, -myB[1] / det, myA[1] / det};
    return true;
}

void TangentPlaneFit::pixelOf(GeoPoint& position, double& x, double& y)
{
    double e = 0;
    double n = 0;
    plane(position, e, n);
    e -= myA[0];
    n -= myB[0];
    x = myInverse[0] * e + myInverse[1] * n;
    y = myInverse[2] * e + myInverse[3] * n;
}

double TangentPlaneFit::maxResidual(std::span<Sample> samples)
{
    double worst = 0.0;
    for (Sample& s : samples) {
        double x = 0;
        double y = 0;
        pixelOf(s.position, x, y);
        worst = std::max(worst, std::hypot(x - s.x, y - s.y));
    }
    return worst;
}

} // namespace roamtrace::maputils
