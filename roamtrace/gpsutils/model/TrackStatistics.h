#pragma once

#include "roamtrace/gpsutils/geo/GeoPoint.h"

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
// - Distances are the chords of the steps (GeoPoint::distance), m.
// - Total time runs from a track's first to its last point; the moving time adds the steps
//   covered at MOVING_SPEED or more.
// - The overall average speed is the distance of the timed steps over the total time, stops
//   included; the moving average speed is the distance of the moving steps over the moving
//   time. Both leave out steps that are not plausible (below).
// - A speed is plausible when it differs from the last plausible one by no more than
//   MAX_ACCELERATION times the seconds between them; a track starts at rest. One position
//   that jumps away and back thus gives two implausible steps, while a real acceleration is
//   accepted a few seconds late at worst. The maximum speed is the highest plausible speed of
//   the receiver (the points' speed over ground) when the track has it, else of the steps.
//   The averages come from the positions: they may differ from the receiver's speeds by the
//   positions' noise (a receiver's speed rounded to 0.01 knot against positions rounded to
//   0.0001').
// - Climb and descent follow ClimbRule as the tracer does: a change of altitude counts once it
//   reaches the hysteresis from the altitude last counted.
// - An altitude of -1 (not known) and points without a time leave the quantities that need them.
class TrackStatistics {
public:
    static constexpr double MOVING_SPEED = 1.8;      // km/h: a walker's slowest pace
    static constexpr double MAX_ACCELERATION = 5.0;  // m/s², half a g: more than a car speeding up
    // ms: a second, less the jitter of a 1 Hz receiver's times, so that each of its fixes is a step.
    static constexpr std::int64_t MIN_STEP_TIME = 900;

    struct Summary {
        std::size_t points = 0;
        std::size_t tracks = 0;
        bool hasTime = false;     // the times below are known
        bool hasAltitude = false; // the altitudes below are known
        bool hasSpeed = false;    // a speed is known (receiver's or from timed steps)
        std::int64_t startMs = 0; // UTC ms since 1970 of the first timed point, when hasTime
        double totalTime = 0.0;   // s
        double movingTime = 0.0;  // s
        double distance = 0.0;    // m
        double timedDistance = 0.0;  // m, of the steps between timed points
        double movingDistance = 0.0; // m
        double maxSpeed = 0.0;    // km/h
        double minAltitude = 0.0; // m
        double maxAltitude = 0.0; // m
        double climb = 0.0;       // m
        double descent = 0.0;     // m, positive
        double averageSpeed() const;       // km/h, timed distance over the total time; 0 without time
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

    // Human-readable, one block per track when there are several, then the whole.
    std::string text() const;
    // {"tracks":[...],"all":{...}}; a quantity that is not known is null.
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
    StepEnd myStepEnd;   // the last point, when it is not the step's start
    std::int64_t lastMs = 0;
    bool hasReference = false;
    double myReferenceAlt = 0.0;

    PlausibleSpeed mySteps;    // speeds of the steps between timed points
    PlausibleSpeed myReceiver; // the receiver's speeds
    bool myReceiverSeen = false;
};

} // namespace roamtrace::gpsutils
