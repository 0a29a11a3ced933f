#pragma once

#include "roamtrace/gpsutils/nmea/NMEAEpoch.h"

namespace roamtrace::gpsutils {

// Gathers sentences into epochs by their UTC time, whatever their order and whatever other
// sentences stand between them, and hands each epoch on once:
// - when every kind the receiver sends has arrived for it (no wait for the next second), or
// - when a sentence of another time arrives, or the stream ends.
// What the receiver sends is learnt from the stream (heard). The first two epochs are held
// until a third time shows that a whole cycle has been seen (the stream may begin in the middle
// of one): only then is it known whether an RMC alone, say, is a fix or half of one. An epoch
// with both a position and an RMC shows it at once.
// A VTG carries no time: it belongs to the open epoch when that has none yet, else to the next.
class EpochAssembler {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // An epoch is complete; sends: the kinds the receiver sends (NMEAEpoch bits).
        virtual void epochDone(const NMEAEpoch& epoch, unsigned sends) = 0;
    };

    explicit EpochAssembler(Sink& sink) : mySink(sink) { }

    // A sentence of a kind arrived intact, with or without a time.
    void heard(unsigned kind) { mySends |= kind; }
    unsigned sends() const { return mySends; }

    // The epoch of time t (hhmmss.sss) for a sentence to fill, then to mark with arrived();
    // null when that epoch was handed on already. Another time ends the open epoch;
    // crossings is the recording's midnight count for a new one (RecordingDate).
    NMEAEpoch* epochAt(double t, int crossings);
    // Where a VTG goes: the open epoch, unless it has one; else the next epoch.
    NMEAEpoch& epochOfVTG();
    // The sentence of kind has filled e; a complete epoch is handed on.
    void arrived(NMEAEpoch& e, unsigned kind);
    // The stream has ended: every epoch still held or open is handed on.
    void finish();
    // A new stream: nothing held, nothing learnt.
    void restart();

private:
    static constexpr int HELD = 2;
    bool isSettled() const { return myTimes > HELD; }
    void end(const NMEAEpoch& e);
    void done(const NMEAEpoch& e);
    void flushHeld();

    Sink& mySink;
    unsigned mySends = 0;
    NMEAEpoch myOpen;
    bool isOpen = false;
    NMEAEpoch myNext; // a VTG that came before its epoch's first timed sentence
    bool hasNext = false;
    NMEAEpoch myHeld[HELD];
    int myHeldCount = 0;
    int myTimes = 0; // epochs begun since the stream began, counted up to HELD + 1
    double myDoneTime = -1.0; // time of the last epoch handed on
};

} // namespace roamtrace::gpsutils
