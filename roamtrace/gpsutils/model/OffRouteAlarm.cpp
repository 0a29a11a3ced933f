#include "roamtrace/gpsutils/model/OffRouteAlarm.h"

namespace roamtrace::gpsutils {

OffRouteAlarm::Change OffRouteAlarm::update(double offRoute, double hdop, double seconds)
{
    if (hdop > myPoorHdop || !(offRoute >= 0))
        return Change::None;
    if (!myRaised) {
        myRun = offRoute > myDistance ? myRun + 1 : 0;
        if (myRun < FIXES)
            return Change::None;
        myRaised = true;
        isSilenced = false;
        mySoundedAt = seconds;
        return Change::Raised;
    }
    if (offRoute < ENDFRACTION * myDistance) {
        reset();
        return Change::Ended;
    }
    if (!isSilenced && myInterval > 0 && seconds - mySoundedAt >= myInterval) {
        mySoundedAt = seconds;
        return Change::Repeated;
    }
    return Change::None;
}

void OffRouteAlarm::apply(const Settings& settings)
{
    setDistance(settings.distance);
    setInterval(settings.interval);
    setPoorHdop(settings.poorHdop);
}

void OffRouteAlarm::reset()
{
    myRun = 0;
    myRaised = false;
    isSilenced = false;
    mySoundedAt = 0.0;
}

} // namespace roamtrace::gpsutils
