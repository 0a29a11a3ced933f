#pragma once

#include <cmath>

namespace roamtrace::gpsutils {

// Climb and descent follow the altitude with a hysteresis, so that the jitter of a receiver
// standing still adds nothing: a change counts, whole, once it reaches HYSTERESIS from the
// reference altitude (the altitude last counted), and the reference then moves to it.
//
// Two comparisons are in use, each where it has always been, and they disagree on a change of
// exactly HYSTERESIS (100, 110, 100 m):
// - AtLeast, the tracer's while recording and the statistics': a change of 10 m counts, so
//   10 m up and 10 m down;
// - MoreThan, a track record's when it recomputes its points (a log read as one track, a GPX
//   or NMEA input converted): only a change of more than 10 m counts, so 0 m.
// Both are kept: the tracer's figures are what a user saw while recording, and the record's are
// those of the files written so far; neither is wrong, they differ at one boundary value.
class ClimbRule {
public:
    ClimbRule() = delete;

    static constexpr double HYSTERESIS = 10.0; // m

    enum class Comparison { AtLeast, MoreThan };

    // Whether a change of altitude (m) from the reference counts.
    static bool counts(double change, Comparison comparison, double hysteresis = HYSTERESIS)
    {
        const double size = std::fabs(change);
        return comparison == Comparison::AtLeast ? size >= hysteresis : size > hysteresis;
    }
};

} // namespace roamtrace::gpsutils
