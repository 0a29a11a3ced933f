#pragma once

#include "roamtrace/gpsutils/ReceiverEvent.h"
#include "roamtrace/gpsutils/ReceiverListener.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace roamtrace::gpsutils {

// A listener that queues copies of the events for a consumer thread without an event loop
// (command-line tools, tests). With a capacity, the reading thread waits while the queue is
// full, so that a fast replay cannot outrun the consumer; shutdown() releases it for good.
class ReceiverEventQueue : public ReceiverListener {
public:
    explicit ReceiverEventQueue(std::size_t capacity = 0) : myCapacity(capacity) {}

    void onEvent(const ReceiverEvent& event) override;

    // Takes the oldest event into out; false when none arrived within timeoutMs.
    bool pop(ReceiverEvent& out, int timeoutMs);
    // Drops queued and further events and wakes a waiting producer; call before closing the
    // connection when the consumer stops early.
    void shutdown();
    std::size_t size() const;

private:
    mutable std::mutex myMutex;
    std::condition_variable myNotEmpty;
    std::condition_variable myNotFull;
    std::deque<ReceiverEvent> myEvents;
    std::size_t myCapacity;
    bool isShutdown = false;
};

} // namespace roamtrace::gpsutils
