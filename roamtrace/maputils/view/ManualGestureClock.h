#pragma once

#include "roamtrace/maputils/view/GestureClock.h"

#include <map>

namespace roamtrace::maputils {

// A clock that moves only when told to: advance() fires the timers that fall due, in order,
// each at its own due time. For tests of gestures and of the views built on them.
class ManualGestureClock : public GestureClock {
public:
    qint64 now() const override { return myNow; }
    int startTimer(int ms, Callback callback) override;
    void cancelTimer(int id) override;

    void advance(qint64 ms);
    int pendingTimers() const { return static_cast<int>(myTimers.size()); }

private:
    struct Timer {
        qint64 due;
        Callback callback;
    };
    qint64 myNow = 1000; // not 0: a time stamp of 0 means "none" to the gestures
    int myLastId = 0;
    std::map<int, Timer> myTimers;
};

} // namespace roamtrace::maputils
