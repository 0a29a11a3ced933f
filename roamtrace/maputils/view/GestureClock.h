#pragma once

#include <QtGlobal>

#include <functional>

namespace roamtrace::maputils {

// Time and one-shot timers for the gesture recogniser. The views use the system clock; tests
// put a manual clock in its place, so that every timing rule is checked without sleeping.
class GestureClock {
public:
    using Callback = std::function<void()>;

    virtual ~GestureClock() = default;

    // Milliseconds from an arbitrary start; never goes backwards.
    virtual qint64 now() const = 0;
    // Calls callback once, ms milliseconds from now; the identifier is never 0.
    virtual int startTimer(int ms, Callback callback) = 0;
    // Forgets a timer that has not fired yet; unknown identifiers are ignored.
    virtual void cancelTimer(int id) = 0;
};

} // namespace roamtrace::maputils
