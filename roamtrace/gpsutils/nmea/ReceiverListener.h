#pragma once

namespace roamtrace::gpsutils {

class ReceiverEvent;

// The one listener of a GPS connection. onEvent runs on the connection's reading thread and
// must return quickly: copy the event and hand it on (see ReceiverEventForwarder).
class ReceiverListener {
public:
    virtual ~ReceiverListener() = default;
    virtual void onEvent(const ReceiverEvent& event) = 0;
};

} // namespace roamtrace::gpsutils
