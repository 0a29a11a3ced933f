#pragma once

#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace roamtrace::gpsutils {

// A listener that queues copies of the events for a consumer thread without an event loop
// (command-line tools, tests). With a capacity, the reading thread waits while the queue is
// full, so that a fast replay cannot outrun the consumer; shutdown() releases it for good.
// A bounded queue keeps its copies in a ring allocated once, so queuing allocates nothing.
//
// A batch above 1 suits a consumer that takes events in bulk (a fast replay): the consumer is
// woken once that many events wait, when the queue is full, on a status change and at
// shutdown, instead of for the first event of every chunk; each wake-up is a thread switch,
// which costs more than handling the event. A live receiver keeps the batch at 1.
class ReceiverEventQueue : public ReceiverListener {
public:
    explicit ReceiverEventQueue(std::size_t capacity = 0, std::size_t batch = 1);

    void onEvent(const ReceiverEvent& event) override;

    // Takes the oldest event into out; false when none arrived within timeoutMs.
    [[nodiscard]] bool pop(ReceiverEvent& out, int timeoutMs);
    // Takes every queued event, oldest first, into out[0..n) and returns n; waits up to
    // timeoutMs for a batch (see above), then takes what there is; 0 when nothing arrived.
    // out only grows (to at most the capacity), so its storage is reused from call to call. One hand-over per batch: the consumer of a fast replay takes
    // the lock once per batch, not once per event.
    std::size_t popAll(std::vector<ReceiverEvent>& out, int timeoutMs);
    // Drops queued and further events and wakes a waiting producer; call before closing the
    // connection when the consumer stops early.
    void shutdown();
    std::size_t size() const;

private:
    std::size_t countLocked() const { return myCapacity > 0 ? myCount : myEvents.size(); }
    void takeLocked(ReceiverEvent& out);

    mutable std::mutex myMutex;
    std::condition_variable myNotEmpty;
    std::condition_variable myNotFull;
    std::deque<ReceiverEvent> myEvents; // unbounded queue
    std::vector<ReceiverEvent> myRing; // bounded queue: myCount events from myHead
    std::size_t myHead = 0;
    std::size_t myCount = 0;
    std::size_t myCapacity;
    std::size_t myBatch;
    bool isReady = false; // a wake-up is due: a batch, a full queue or a status change
    bool isShutdown = false;
};

} // namespace roamtrace::gpsutils
