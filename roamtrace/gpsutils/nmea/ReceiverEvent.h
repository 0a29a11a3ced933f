#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/gpsutils/nmea/ReceiverSource.h"

namespace roamtrace::gpsutils {

// An event of the GPS connection. It carries its own copy of the point and the connection's
// status at the moment it was posted, so that it can cross to another thread by value and be
// handled there without reading anything the reading thread is filling.
class ReceiverEvent {
public:
    enum class Type : int {
        NEWPOINT = 0, // a fix is complete (or, while the fix is lost, a new time)
        NEWTRACELOG = 1, // reserved; never posted
        STATUSCHANGED = -1 // the connection's status has changed
    };
    static constexpr Type NEWPOINT = Type::NEWPOINT;
    static constexpr Type NEWTRACELOG = Type::NEWTRACELOG;
    static constexpr Type STATUSCHANGED = Type::STATUSCHANGED;

    ReceiverEvent() = default;
    ReceiverEvent(const ReceiverSource* target, Type eventType) : source(target), type(eventType) { }

    // The posting connection: an identity to compare with, not to be dereferenced on a thread
    // that does not own the connection's lifetime.
    const ReceiverSource* source = nullptr;
    Type type = NEWPOINT;
    GpsStatus status = GpsStatus::NOK; // the connection's status when posted
    MeasuredPoint point; // NEWPOINT: the fix; STATUSCHANGED: the point as it stood
};

} // namespace roamtrace::gpsutils
