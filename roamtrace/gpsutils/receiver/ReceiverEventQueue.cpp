#include "roamtrace/gpsutils/receiver/ReceiverEventQueue.h"

#include <chrono>

namespace roamtrace::gpsutils {

ReceiverEventQueue::ReceiverEventQueue(std::size_t capacity, std::size_t batch)
    : myRing(capacity), myCapacity(capacity), myBatch(batch < 1 ? 1 : batch)
{ }

void ReceiverEventQueue::onEvent(const ReceiverEvent& event)
{
    std::unique_lock lock(myMutex);
    if (myCapacity > 0) {
        myNotFull.wait(lock, [this] { return isShutdown || myCount < myCapacity; });
    }
    if (isShutdown) {
        return;
    }
    if (myCapacity > 0) {
        myRing[(myHead + myCount) % myCapacity] = event;
        ++myCount;
    } else {
        myEvents.push_back(event);
    }
    const std::size_t n = countLocked();
    // A waiting consumer found the queue empty (batch 1) or short of a batch; the events
    // queued after the waking one ride along with it.
    const bool wake = n == myBatch || n == myCapacity || (myBatch > 1 && event.type == ReceiverEvent::STATUSCHANGED);
    isReady = isReady || wake;
    lock.unlock();
    if (wake) {
        myNotEmpty.notify_one();
    }
}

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
    if (!myNotEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return countLocked() > 0; })) {
        return false;
    }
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
    // Waiting for a whole batch keeps the consumer from taking events one by one from under a
    // fast producer; after the timeout it takes what there is.
    myNotEmpty.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [this] { return (isReady || myBatch == 1) && countLocked() > 0; });
    isReady = false;
    const std::size_t n = countLocked();
    if (n == 0) {
        return 0;
    }
    const bool wasFull = myCapacity > 0 && myCount >= myCapacity;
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
