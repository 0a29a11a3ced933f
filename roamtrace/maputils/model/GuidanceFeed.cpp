#include "roamtrace/maputils/model/GuidanceFeed.h"

#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/maputils/model/NavigationGuidance.h"

namespace roamtrace::maputils {

void GuidanceFeed::listenerUpdated(int bits, gpsutils::PositionTracer& tracer)
{
    if ((bits & OPT_TRACKUPDATED) == 0)
        return;
    const gpsutils::TrackPoint& current = tracer.current();
    const bool newFix = tracer.getGPSStatus() == gpsutils::SerialGPSConnection::STATUS_OK &&
        (!hasFed || current.measureTime != myLastFix);
    if (!newFix) {
        // The status only: the guidance knows the position is lost or back.
        static_cast<void>(myGuidance.setTracerStatus(tracer.getGPSStatus(), current));
        return;
    }
    hasFed = true;
    myLastFix = current.measureTime;
    if (myGuidance.takeFix(tracer.getGPSStatus(), current) && myAlarm)
        myAlarm();
}

} // namespace roamtrace::maputils
