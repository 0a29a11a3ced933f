/*
 * Hands receiver events from a producer thread to a consumer thread under one mutex. A capacity
 * above 0 stores them in a fixed ring, where a full queue blocks the producer; capacity 0 uses a
 * deque that grows and never blocks it. onEvent() adds at the tail, pop() and popAll() take from
 * the head through takeLocked(), and shutdown() empties the queue and makes later events vanish.
 */
#include "roamtrace/gpsutils/ReceiverEventQueue.h"

#include <chrono>

namespace roamtrace::gpsutils {

ReceiverEventQueue::ReceiverEventQueue(std::size_t capacity) : myRing(capacity), myCapacity(capacity) {}

void ReceiverEventQueue::onEvent(const ReceiverEvent& event)
{
    std::unique_lock lock(myMutex);
    if (myCapacity > 0) {
        myNotFull.wait(lock, [this] { return isShutdown || myCount < myCapacity; });
    }
    if (isShutdown) {
        return;
    }
    const bool wasEmpty = countLocked() == 0;
    if (myCapacity > 0) {
        // The tail wraps round: with capacity 4, head 3 and count 2 the event goes to slot 5 % 4 =
        // 1.
        myRing[(myHead + myCount) % myCapacity] = event;
        ++myCount;
    } else {
        myEvents.push_back(event);
    }
    lock.unlock();
    if (wasEmpty) {
        myNotEmpty.notify_one(); // a consumer only waits on an empty queue
    }
}

// The caller holds myMutex and has checked that an event is there.
void ReceiverEventQueue::takeLocked(ReceiverEvent& out)
{
    if (myCapacity > 0) {
        out = myRing[myHead];
        myHead = (myHead + 1) % myCapacity;
        --myCount;
    } else {
        out = myEvents.front();
        myEvents.pop_front();
    }
}

bool ReceiverEventQueue::pop(ReceiverEvent& out, int timeoutMs)
{
    std::unique_lock lock(myMutex);
    if (!myNotEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return countLocked() > 0; })) {
        return false;
    }
    // Must be read before the take, which lowers myCount.
    const bool wasFull = myCapacity > 0 && myCount >= myCapacity;
    takeLocked(out);
    lock.unlock();
    if (wasFull) {
        myNotFull.notify_one(); // a producer only waits on a full queue
    }
    return true;
}

std::size_t ReceiverEventQueue::popAll(std::vector<ReceiverEvent>& out, int timeoutMs)
{
    std::unique_lock lock(myMutex);
    if (!myNotEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return countLocked() > 0; })) {
        return 0;
    }
    const bool wasFull = myCapacity > 0 && myCount >= myCapacity;
    const std::size_t n = countLocked();
    // out only grows, so its elements can be reused between calls; just the first n, the returned
    // count, are new.
    if (out.size() < n) {
        out.resize(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        takeLocked(out[i]);
    }
    lock.unlock();
    if (wasFull) {
        myNotFull.notify_one(); // a producer only waits on a full queue
    }
    return n;
}

void ReceiverEventQueue::shutdown()
{
    {
        std::lock_guard lock(myMutex);
        // Set under the mutex, so a producer cannot miss it between testing its condition and
        // going to sleep.
        isShutdown = true;
        myEvents.clear();
        myHead = 0;
        myCount = 0;
    }
    myNotFull.notify_all();
    myNotEmpty.notify_all();
}

std::size_t ReceiverEventQueue::size() const
{
    std::lock_guard lock(myMutex);
    return countLocked();
}

} // namespace roamtrace::gpsutils
