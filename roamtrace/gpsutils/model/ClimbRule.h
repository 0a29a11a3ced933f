#pragma once

#include <cmath>

namespace roamtrace::gpsutils {

// Counts climb and descent along a series of altitudes, with a hysteresis so that the jitter
// of a receiver standing still adds nothing, and so that the totals only ever grow:
// - the first change, and every turn from climbing to descending or back, counts, whole, once
//   it reaches HYSTERESIS from the reference altitude; the reference then moves to it;
// - while climbing, every new height above the reference counts at once and becomes the
//   reference (the highest point so far), and a dip smaller than the hysteresis counts
//   nothing; descending likewise.
// A summit is thus counted to its top as it is reached, and a figure once shown is never taken
// back: 1034, 1044, 1094.2, 1090, 1060 m climb 60.2 m and descend 34.2 m.
//
// Two comparisons for the hysteresis are in use, each where it has always been, and they
// disagree on a change of exactly HYSTERESIS (100, 110, 100 m):
// - AtLeast, the tracer's while recording and the statistics': a change of 10 m counts, so
//   10 m up and 10 m down;
// - MoreThan, a track record's when it recomputes its points (a log read as one track, a GPX
//   or NMEA input converted): only a change of more than 10 m counts, so 0 m.
class ClimbRule {
public:
    static constexpr double HYSTERESIS = 10.0; // m

    enum class Comparison { AtLeast, MoreThan };

    explicit ClimbRule(Comparison comparison, double hysteresis = HYSTERESIS)
        : myComparison(comparison), myHysteresis(hysteresis)
    { }

    // Whether a change of altitude (m) from the reference counts as a first change or a turn.
    static bool counts(double change, Comparison comparison, double hysteresis = HYSTERESIS)
    {
        const double size = std::fabs(change);
        return comparison == Comparison::AtLeast ? size >= hysteresis : size > hysteresis;
    }

    // Counts from nothing; the next altitude becomes the reference.
    void reset() { resume(0.0, 0.0); }
    // Goes on from totals counted before (m); the next altitude becomes the reference and
    // the direction is not known, as at a start.
    void resume(double climb, double descent)
    {
        myClimb = climb;
        myDescent = descent;
        myDirection = Direction::None;
        isReferenceSet = false;
    }
    // The next altitude (m), one the receiver knows.
    void add(double altitude)
    {
        if (!isReferenceSet) {
            isReferenceSet = true;
            myReference = altitude;
            return;
        }
        const double change = altitude - myReference;
        const bool goesOn =
            (myDirection == Direction::Up && change > 0.0) || (myDirection == Direction::Down && change < 0.0);
        if (!goesOn && !counts(change, myComparison, myHysteresis)) {
            return;
        }
        if (change > 0.0) {
            myClimb += change;
            myDirection = Direction::Up;
        } else {
            myDescent -= change;
            myDirection = Direction::Down;
        }
        myReference = altitude;
    }

    double climb() const { return myClimb; } // m
    double descent() const { return myDescent; } // m, positive
    bool hasReference() const { return isReferenceSet; }
    // m; the altitude the next change is measured from, while hasReference.
    double reference() const { return myReference; }

private:
    enum class Direction { None, Up, Down };

    Comparison myComparison;
    double myHysteresis; // m
    double myClimb = 0.0;
    double myDescent = 0.0;
    double myReference = 0.0;
    bool isReferenceSet = false;
    Direction myDirection = Direction::None;
};

} // namespace roamtrace::gpsutils
