#pragma once

#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace roamtrace::gpsutils {

// The pairs of reference points whose pair transform (TangentPlane::pairTransform) is likely to
// put every point nearest to its own pixel, for the exact search to measure. Every ordered pair
// is ranked in constant time by its squared pixel error on the plane tangent at point 0; that
// measure differs from the exact one only by the rounding of each point to its pixel and the
// plane's own small error, so the best pair is among the few best ranked. n points cost O(n²).
class PairRanking {
public:
    static constexpr std::size_t CANDIDATES = 64;

    struct Candidate {
        double error; // squared pixels, on the plane
        std::int32_t i;
        std::int32_t j;
    };

    // The CANDIDATES pairs of least error into best (fewer when there are fewer pairs), in the
    // order of the full search: higher first index first, then higher second index. Pairs
    // without a finite scale (one position or one pixel) are left out. A bounded heap keeps
    // them, so the scan allocates nothing per pair.
    static void rank(std::span<MapReferencePoint> points, std::vector<Candidate>& best);
};

} // namespace roamtrace::gpsutils
