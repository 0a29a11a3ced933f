#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/nmea/ReceiverSource.h"

namespace roamtrace::gpsutils {

// An event of the GPS connection. It carries its own copy of the point and the connection's
// status at the moment it was posted, so that it can cross to another thread by value and be
// handled there without reading anything the reading thread is filling.
class ReceiverEvent {
public:
    static constexpr int NEWPOINT = 0;       // a fix is complete (or, while the fix is lost, a new time)
    static constexpr int NEWTRACELOG = 1;    // reserved; never posted
    static constexpr int STATUSCHANGED = -1; // the connection's status has changed

    ReceiverEvent() = default;
    ReceiverEvent(const ReceiverSource* target, int eventType) : source(target), type(eventType) {}

    // The posting connection: an identity to compare with, not to be dereferenced on a thread
    // that does not own the connection's lifetime.
    const ReceiverSource* source = nullptr;
    int type = NEWPOINT;
    int status = -1;     // the connection's status when posted (STATUS_ values of the connection)
    MeasuredPoint point; // NEWPOINT: the fix; STATUSCHANGED: the point as it stood
};

} // namespace roamtrace::gpsutils
