#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/model/ClimbRule.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

// The statistics of a track log, NMEA recording or GPX file, per track and in all, gathered
// point by point so that a file of any size needs no more than one summary per track.
//
// - A step runs from one point to the first point at least MIN_STEP_TIME later (the next
//   point of a 1 Hz track; of a 10 Hz track, the tenth): speeds measured over a tenth of a
//   second are the noise of the positions, not the motion, and a walk at 10 Hz would show
//   steps of nothing and steps at twice its speed. Between points without time, a step is
//   from one point to the next. The last step of a track may be shorter.
// - Total time runs from a track's first to its last point.
// - Moving: one rule decides whether a step is moving, and the same step speeds make both
//   averages and the maximum, so that overall average <= moving average <= maximum always.
//   - A step's speed is the receiver's speed over ground at its end when the receiver gives
//     one (plausible, below), else the step's distance over its time (a GGA-only receiver).
//     The receiver's speed comes from the Doppler shift and stays near 0 while the receiver
//     stands; positions wander by a metre or more, which over a second is 4 km/h of motion
//     that never happened (a receiver at a summit showed 2.7 km/h moving, 0.1 km/h maximum).
//   - A step is moving when both its speed and its distance over its time reach
//     MOVING_SPEED: the receiver's speed keeps the positions' noise out, and the positions
//     keep out a stop inside a long step (a log keeps a point only every few tens of metres,
//     so one step may hold a walk and a lunch; the receiver's speed at its end is the walk's).
//   - The distance covered while moving adds each moving step's speed times its time; the
//     moving average is that distance over the moving time, the overall average that distance
//     over the total time, stops included. Both are thus means of speeds no greater than
//     the maximum, which is the highest plausible speed of the receiver and of the steps whose
//     end has no receiver speed.
//   - A speed is plausible when it differs from the last plausible one of its kind (the
//     receiver's, the steps') by no more than MAX_ACCELERATION times the seconds between
//     them; a track starts at rest. One position that jumps away and back thus gives two
//     implausible steps, and a spike of the receiver's speed is no speed (the step's own
//     stands in), while a real acceleration is accepted a few seconds late at worst. A step whose speed
//     is not plausible is not moving: it was never travelled.
// - Distances are the chords of all steps, standing ones included: the length of the track
//   as drawn and as the tracer counts it.
// - Climb and descent follow ClimbRule with the tracer's comparison, so that the statistics of a
//   log say the climb and descent that its last point does.
// - An altitude of -1 (not known) and points without a time leave the quantities that need them.
class TrackStatistics {
public:
    static constexpr double MOVING_SPEED = 1.8; // km/h: a walker's slowest pace
    static constexpr double MAX_ACCELERATION = 5.0; // m/s², half a g: more than a car speeding up
    // ms: a second, less the jitter of a 1 Hz receiver's times, so that each of its fixes is a step.
    static constexpr std::int64_t MIN_STEP_TIME = 900;

    struct Summary {
        std::size_t points = 0;
        std::size_t tracks = 0;
        bool hasTime = false; // the times below are known
        bool hasAltitude = false; // the altitudes below are known
        bool hasSpeed = false; // a speed is known (receiver's or from timed steps)
        std::int64_t startMs = 0; // UTC ms since 1970 of the first timed point, when hasTime
        double totalTime = 0.0; // s
        double movingTime = 0.0; // s
        double distance = 0.0; // m
        double movingDistance = 0.0; // m, covered while moving, by the steps' speeds
        double maxSpeed = 0.0; // km/h
        double minAltitude = 0.0; // m
        double maxAltitude = 0.0; // m
        double climb = 0.0; // m
        double descent = 0.0; // m, positive
        double averageSpeed() const; // km/h, moving distance over the total time; 0 without time
        double movingAverageSpeed() const; // km/h over the moving time; 0 without
        // Adds another track's figures to these.
        void add(const Summary& other);
    };

    void beginTrack();
    // The next point of the current track (a track begins by itself with the first point).
    void addPoint(const GeoPoint& p);
    // Ends the last track; tracks() and all() are complete after it.
    void finish();

    const std::vector<Summary>& tracks() const { return myTracks; }
    const Summary& all() const { return myAll; }
    // All points so far, the open track included, without finishing it (a running recording).
    Summary sofar() const;

    // Human-readable in the units given, one block per track when there are several, then the
    // whole.
    std::string text(const UnitSystem& units) const;
    // {"tracks":[...],"all":{...}}, in SI units whatever the display's; a quantity that is not
    // known is null.
    std::string json() const;

private:
    // Keeps the fastest of a series of speeds that are each plausible after the previous one.
    struct PlausibleSpeed {
        double last = 0.0; // m/s, the last plausible speed; a track starts at rest
        std::int64_t lastMs = 0;
        bool started = false;
        double max = -1.0; // km/h, -1 while none was plausible
        // Whether v (km/h) at ms is plausible; the first call sets the start time at rest.
        bool take(double kmh, std::int64_t ms, std::int64_t startMs);
    };
    // A point as a step needs it: its position and, when it has one, its time.
    struct StepEnd {
        GeoPoint position;
        bool hasTime = false;
        std::int64_t ms = 0; // UTC ms since 1970
        double speed = -1.0; // km/h, the receiver's plausible speed here; -1 without
    };

    void endTrack();
    // Adds the step from one end to the other to s.
    static void addStep(Summary& s, PlausibleSpeed& steps, StepEnd& from, StepEnd& to);
    // The open track with its last, shorter step, if any.
    Summary closedCurrent(PlausibleSpeed& steps) const;

    std::vector<Summary> myTracks;
    Summary myAll;
    Summary myCurrent;
    bool isOpen = false;
    bool hasStepStart = false;
    StepEnd myStepStart; // where the step in progress began
    bool hasStepEnd = false;
    StepEnd myStepEnd; // the last point, when it is not the step's start
    std::int64_t lastMs = 0;
    ClimbRule myClimb{ ClimbRule::Comparison::AtLeast };

    PlausibleSpeed mySteps; // speeds of the steps between timed points
    PlausibleSpeed myReceiver; // the receiver's speeds
    bool myReceiverSeen = false;
};

} // namespace roamtrace::gpsutils
