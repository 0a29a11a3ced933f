#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace roamtrace::maputils {

// The pairs of reference points most likely to calibrate a map best, found without measuring
// each pair: a pair (i, j) puts point k at pixel i + s (e_k - e_i, n_i - n_k), s being the
// pair's pixels per metre, so sums over all points give any pair's squared pixel error on the
// plane in constant time. That measure differs from the exact one only by the rounding of each
// point to its pixel and the plane's own small error, so CalibratedMap measures exactly only
// the few best pairs by it. Nothing is allocated per pair: a bounded heap keeps the best.
class ReferencePairSearch {
public:
    static constexpr std::size_t CANDIDATES = 64;

    struct Point {
        double east;  // metres east of the first point, on the plane tangent there
        double north; // metres north of it
        double x;     // pixel
        double y;
    };
    struct Pair {
        double error; // squared pixels, summed over all points
        std::int32_t i;
        std::int32_t j;
    };

    // Up to CANDIDATES pairs (i, j), i != j, of least error on the plane, in the order of the
    // full search that measures every pair (higher indexes first), so that its choice among
    // equals is kept. Pairs without a scale (the same position or the same pixel) are left out.
    static void bestPairs(std::span<const Point> points, std::vector<Pair>& best);
};

} // namespace roamtrace::maputils
