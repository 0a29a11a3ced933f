#include "roamtrace/gpsutils/nmea/RecordingDate.h"

#include <cmath>

namespace roamtrace::gpsutils {

namespace {

constexpr double kHalfDay = 12.0 * 3600.0; // s

double secondsOfDay(double hhmmss)
{
    const double whole = std::floor(hhmmss);
    const auto t = static_cast<long>(whole);
    const long seconds = (t / 10000) * 3600 + (t / 100 % 100) * 60 + t % 100;
    return static_cast<double>(seconds) + (hhmmss - whole);
}

} // namespace

int RecordingDate::enter(double t)
{
    if (t == myLastTime) {
        return myCrossings; // the epoch's other sentences
    }
    myLastTime = t;
    const double s = secondsOfDay(t);
    if (myLastSeconds >= 0.0 && s < myLastSeconds - kHalfDay) {
        ++myCrossings;
    }
    myLastSeconds = s;
    return myCrossings;
}

void RecordingDate::dated(std::chrono::sys_days day, int crossings)
{
    myBase = day - std::chrono::days(crossings);
    if (!myFirstBase) {
        myFirstBase = myBase;
    }
}

std::optional<std::chrono::sys_days> RecordingDate::dayOf(int crossings) const
{
    if (!myBase) {
        return std::nullopt;
    }
    return *myBase + std::chrono::days(crossings);
}

void RecordingDate::restart()
{
    myLastTime = -1.0;
    myLastSeconds = -1.0;
    myCrossings = 0;
    myBase = myPresumed;
    myFirstBase.reset();
}

} // namespace roamtrace::gpsutils
