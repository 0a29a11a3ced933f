#include "roamtrace/maputils/view/ManualGestureClock.h"

namespace roamtrace::maputils {

int ManualGestureClock::startTimer(int ms, Callback callback)
{
    const int id = ++myLastId;
    myTimers.emplace(id, Timer{ myNow + ms, std::move(callback) });
    return id;
}

void ManualGestureClock::cancelTimer(int id)
{
    myTimers.erase(id);
}

void ManualGestureClock::advance(qint64 ms)
{
    const qint64 end = myNow + ms;
    for (;;) {
        // Earliest due timer; of equal ones the first started. Callbacks may start or cancel
        // timers, so look again each time.
        auto next = myTimers.end();
        for (auto it = myTimers.begin(); it != myTimers.end(); ++it) {
            if (it->second.due <= end && (next == myTimers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == myTimers.end())
            break;
        myNow = next->second.due;
        const Callback callback = std::move(next->second.callback);
        myTimers.erase(next);
        callback();
    }
    myNow = end;
}

} // namespace roamtrace::maputils
