#pragma once

namespace roamtrace::gpsutils {

// Whatever posts receiver events (a GPS connection). The decoder and the events know their source
// only by this identity, so that decoding does not depend on the connection built above it.
class ReceiverSource {
public:
    ReceiverSource() = default;
    ReceiverSource(const ReceiverSource&) = delete;
    ReceiverSource& operator=(const ReceiverSource&) = delete;

protected:
    ~ReceiverSource() = default;
};

} // namespace roamtrace::gpsutils
