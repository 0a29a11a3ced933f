#include "roamtrace/gpsutils/ReceiverEventQueue.h"

#include <chrono>

namespace roamtrace::gpsutils {

void ReceiverEventQueue::onEvent(const ReceiverEvent& event)
{
    std::unique_lock lock(myMutex);
    if (myCapacity > 0) {
        myNotFull.wait(lock, [this] { return isShutdown || myEvents.size() < myCapacity; });
    }
    if (isShutdown) {
        return;
    }
    const bool wasEmpty = myEvents.empty();
    myEvents.push_back(event);
    lock.unlock();
    if (wasEmpty) {
        myNotEmpty.notify_one(); // a consumer only waits on an empty queue
    }
}

bool ReceiverEventQueue::pop(ReceiverEvent& out, int timeoutMs)
{
    std::unique_lock lock(myMutex);
    if (!myNotEmpty.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !myEvents.empty(); })) {
        return false;
    }
    const bool wasFull = myCapacity > 0 && myEvents.size() >= myCapacity;
    out = myEvents.front();
    myEvents.pop_front();
    lock.unlock();
    if (wasFull) {
        myNotFull.notify_one(); // a producer only waits on a full queue
    }
    return true;
}

void ReceiverEventQueue::shutdown()
{
    {
        std::lock_guard lock(myMutex);
        isShutdown = true;
        myEvents.clear();
    }
    myNotFull.notify_all();
    myNotEmpty.notify_all();
}

std::size_t ReceiverEventQueue::size() const
{
    std::lock_guard lock(myMutex);
    return myEvents.size();
}

} // namespace roamtrace::gpsutils
