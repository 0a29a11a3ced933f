#include "roamtrace/gpsutils/mapfiles/PairRanking.h"

#include "roamtrace/gpsutils/geo/GeoDirection.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

void PairRanking::rank(std::span<MapReferencePoint> points, std::vector<Candidate>& best)
{
    best.clear();
    const std::size_t count = points.size();
    if (count < 2) {
        return;
    }
    const auto n = static_cast<std::int32_t>(count);
    // Metres east and north of each point on the tangent plane at point 0, and the sums that
    // give the squared pixel error of any pair in constant time: pair (i, j) puts point k at
    // pixel i + s (e_k - e_i, n_i - n_k) with s the pair's pixels per metre.
    std::vector<double> east(count), north(count);
    GeoDirection dNorth;
    GeoDirection dEast;
    GeoDirection scratch;
    GeoDirection::vectorsNorthEast(points[0], dNorth, dEast);
    double se = 0, sn = 0, see = 0, snn = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sex = 0, sny = 0;
    for (std::size_t k = 0; k < count; ++k) {
        MapReferencePoint& p = points[k];
        const GeoDirection& v = points[0].directionTo(p, scratch);
        east[k] = v.x * dEast.x + v.y * dEast.y + v.z * dEast.z;
        north[k] = v.x * dNorth.x + v.y * dNorth.y + v.z * dNorth.z;
        const double x = p.iX;
        const double y = p.iY;
        se += east[k];
        sn += north[k];
        see += east[k] * east[k];
        snn += north[k] * north[k];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sex += east[k] * x;
        sny += north[k] * y;
    }
    const double m = static_cast<double>(count);
    auto approximateError = [&](std::size_t i, std::size_t j) {
        const double dxp = static_cast<double>(points[j].iX) - points[i].iX;
        const double dyp = static_cast<double>(points[j].iY) - points[i].iY;
        const double de = east[j] - east[i];
        const double dn = north[j] - north[i];
        const double metres = std::sqrt(de * de + dn * dn);
        if (!(metres > 0.0) || (dxp == 0.0 && dyp == 0.0)) {
            return -1.0;
        }
        const double s = std::sqrt(dxp * dxp + dyp * dyp) / metres;
        const double ei = east[i], ni = north[i];
        const double xi = points[i].iX, yi = points[i].iY;
        // sum (s (e_k - e_i) - (x_k - x_i))^2 + (s (n_k - n_i) + (y_k - y_i))^2
        const double dee = see - 2 * ei * se + m * ei * ei;
        const double dnn = snn - 2 * ni * sn + m * ni * ni;
        const double dexx = sex - xi * se - ei * sx + m * ei * xi;
        const double dnyy = sny - yi * sn - ni * sy + m * ni * yi;
        const double dxx = sxx - 2 * xi * sx + m * xi * xi;
        const double dyy = syy - 2 * yi * sy + m * yi * yi;
        return std::max(0.0, s * s * (dee + dnn) - 2 * s * dexx + 2 * s * dnyy + dxx + dyy);
    };
    const auto worse = [](const Candidate& a, const Candidate& b) { return a.error < b.error; };
    best.reserve(CANDIDATES);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = 0; j < n; ++j) {
            if (i == j) {
                continue;
            }
            const double e = approximateError(static_cast<std::size_t>(i), static_cast<std::size_t>(j));
            if (e < 0.0) {
                continue;
            }
            if (best.size() < CANDIDATES) {
                best.push_back(Candidate{ e, i, j });
                std::push_heap(best.begin(), best.end(), worse);
            } else if (e < best.front().error) {
                std::pop_heap(best.begin(), best.end(), worse);
                best.back() = Candidate{ e, i, j };
                std::push_heap(best.begin(), best.end(), worse);
            }
        }
    }
    std::sort(best.begin(), best.end(),
        [](const Candidate& a, const Candidate& b) { return a.i != b.i ? a.i > b.i : a.j > b.j; });
}

} // namespace roamtrace::gpsutils
