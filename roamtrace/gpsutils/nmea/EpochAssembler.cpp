#include "roamtrace/gpsutils/nmea/EpochAssembler.h"

namespace roamtrace::gpsutils {

NMEAEpoch* EpochAssembler::epochAt(double t, int crossings)
{
    if (isOpen && myOpen.time == t) {
        return &myOpen;
    }
    if (t == myDoneTime) {
        return nullptr; // out already: another talker's copy, or a late sentence
    }
    if (isOpen) {
        isOpen = false;
        end(myOpen);
    }
    if (!isSettled()) {
        ++myTimes;
        if (isSettled()) {
            flushHeld();
        }
    }
    myOpen.begin(t, crossings);
    isOpen = true;
    if (hasNext) {
        hasNext = false;
        myOpen.hasVTG = myNext.hasVTG;
        myOpen.vtgSpeed = myNext.vtgSpeed;
        myOpen.vtgCourse = myNext.vtgCourse;
        myOpen.arrived |= NMEAEpoch::VTG;
    }
    return &myOpen;
}

NMEAEpoch& EpochAssembler::epochOfVTG()
{
    if (isOpen && (myOpen.arrived & NMEAEpoch::VTG) == 0) {
        return myOpen;
    }
    myNext.begin(-1.0, 0);
    return myNext;
}

void EpochAssembler::arrived(NMEAEpoch& e, unsigned kind)
{
    e.arrived |= kind;
    if (&e == &myNext) {
        hasNext = true;
        return;
    }
    constexpr unsigned both = NMEAEpoch::POSITION | NMEAEpoch::RMC;
    if (&e == &myOpen && isOpen && !isSettled() && (e.arrived & both) == both) {
        // A position and an RMC of one time: a receiver that sends both, whatever else it
        // sends, and an epoch of the two has all its fix needs. The held ones are halves.
        myTimes = HELD + 1;
        flushHeld();
    }
    if (&e == &myOpen && isOpen && isSettled() && (e.arrived & mySends) == mySends) {
        isOpen = false;
        done(myOpen);
    }
}

void EpochAssembler::end(const NMEAEpoch& e)
{
    if (isSettled()) {
        done(e);
    } else {
        myHeld[myHeldCount++] = e;
    }
}

void EpochAssembler::done(const NMEAEpoch& e)
{
    myDoneTime = e.time;
    mySink.epochDone(e, mySends);
}

void EpochAssembler::flushHeld()
{
    for (int i = 0; i < myHeldCount; ++i) {
        done(myHeld[i]);
    }
    myHeldCount = 0;
}

void EpochAssembler::finish()
{
    myTimes = HELD + 1; // all there is has been seen
    flushHeld();
    if (isOpen) {
        isOpen = false;
        done(myOpen);
    }
    hasNext = false;
}

void EpochAssembler::restart()
{
    mySends = 0;
    isOpen = false;
    hasNext = false;
    myHeldCount = 0;
    myTimes = 0;
    myDoneTime = -1.0;
}

} // namespace roamtrace::gpsutils
