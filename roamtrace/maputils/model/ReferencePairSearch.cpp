/*
 * Ranks ordered pairs of points by an error worked out from sums taken once over all points, so
 * the double loop does constant work for a pair. A bounded heap keeps the least errors while the
 * loop runs, and a last sort replaces its order by one of indexes.
 */
#include "roamtrace/maputils/model/ReferencePairSearch.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

void ReferencePairSearch::bestPairs(std::span<const Point> points, std::vector<Pair>& best)
{
    best.clear();
    best.reserve(CANDIDATES);
    double se = 0, sn = 0, see = 0, snn = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sex = 0, sny = 0;
    for (const Point& p : points) {
        se += p.east;
        sn += p.north;
        see += p.east * p.east;
        snn += p.north * p.north;
        sx += p.x;
        sy += p.y;
        sxx += p.x * p.x;
        syy += p.y * p.y;
        sex += p.east * p.x;
        sny += p.north * p.y;
    }
    const double m = static_cast<double>(points.size());
    auto approximateError = [&](const Point& a, const Point& b) {
        const double dxp = b.x - a.x;
        const double dyp = b.y - a.y;
        const double de = b.east - a.east;
        const double dn = b.north - a.north;
        const double metres = std::sqrt(de * de + dn * dn);
        // Written as a negation so that NaN is refused too.
        if (!(metres > 0.0) || (dxp == 0.0 && dyp == 0.0)) {
            return -1.0;
        }
        const double s = std::sqrt(dxp * dxp + dyp * dyp) / metres;
        const double ei = a.east, ni = a.north;
        const double xi = a.x, yi = a.y;
        // sum (s (e_k - e_i) - (x_k - x_i))^2 + (s (n_k - n_i) + (y_k - y_i))^2
        const double dee = see - 2 * ei * se + m * ei * ei;
        const double dnn = snn - 2 * ni * sn + m * ni * ni;
        const double dexx = sex - xi * se - ei * sx + m * ei * xi;
        const double dnyy = sny - yi * sn - ni * sy + m * ni * yi;
        const double dxx = sxx - 2 * xi * sx + m * xi * xi;
        const double dyy = syy - 2 * yi * sy + m * yi * yi;
        // Pixel y grows southwards, so the north term is added where the east term is subtracted.
        // Rounding can leave a tiny negative, which would read as the -1 of a pair without scale.
        return std::max(0.0, s * s * (dee + dnn) - 2 * s * dexx + 2 * s * dnyy + dxx + dyy);
    };
    // Puts the largest error at the front, the one to beat.
    const auto worse = [](const Pair& a, const Pair& b) { return a.error < b.error; };
    const auto n = static_cast<std::int32_t>(points.size());
    for (std::int32_t i = 0; i < n; ++i) {
        // Both orders count: the scale is the same, but the point held fixed differs.
        for (std::int32_t j = 0; j < n; ++j) {
            if (i == j) {
                continue;
            }
            const double e = approximateError(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(j)]);
            if (e < 0.0) {
                continue;
            }
            if (best.size() < CANDIDATES) {
                best.push_back(Pair{e, i, j});
                std::push_heap(best.begin(), best.end(), worse);
            } else if (e < best.front().error) {
                // Moves the worst to the back, to be overwritten. An equal error does not get
                // here, so the earlier pair stays.
                std::pop_heap(best.begin(), best.end(), worse);
                best.back() = Pair{e, i, j};
                std::push_heap(best.begin(), best.end(), worse);
            }
        }
    }
    // For example (5, 2), (5, 1), (4, 9); the errors no longer decide the order.
    std::sort(best.begin(), best.end(),
              [](const Pair& a, const Pair& b) { return a.i != b.i ? a.i > b.i : a.j > b.j; });
}

} // namespace roamtrace::maputils
