#include "tests/roamtrace/gpsutils/receiver/MemoryPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace roamtrace::gpsutils {

void MemoryPort::push(std::string bytes)
{
    {
        std::lock_guard lock(myMutex);
        myItems.push_back({ Item::Bytes, std::move(bytes) });
    }
    myWake.notify_all();
}

void MemoryPort::pushFailure(std::string error)
{
    {
        std::lock_guard lock(myMutex);
        myItems.push_back({ Item::Failure, std::move(error) });
    }
    myWake.notify_all();
}

void MemoryPort::pushEnd()
{
    {
        std::lock_guard lock(myMutex);
        myItems.push_back({ Item::End, {} });
    }
    myWake.notify_all();
}

void MemoryPort::setOpenFails(bool fails)
{
    std::lock_guard lock(myMutex);
    openFails = fails;
}

bool MemoryPort::open(std::string& error)
{
    std::lock_guard lock(myMutex);
    ++myOpens;
    if (openFails) {
        error = "memory port refuses to open";
        return false;
    }
    myOpen = true;
    return true;
}

void MemoryPort::close()
{
    if (myOpen.exchange(false)) {
        ++myCloses;
    }
}

void MemoryPort::interrupt()
{
    {
        std::lock_guard lock(myMutex);
        interrupted = true;
    }
    myWake.notify_all();
}

GPSPort::ReadStatus MemoryPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    std::unique_lock lock(myMutex);
    myWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return interrupted || !myItems.empty(); });
    if (interrupted) {
        return ReadStatus::Interrupted;
    }
    if (myItems.empty()) {
        return ReadStatus::Timeout;
    }
    Item& front = myItems.front();
    if (front.kind != Item::Bytes) {
        const ReadStatus s = front.kind == Item::End ? ReadStatus::EndOfStream : ReadStatus::Failed;
        error = front.text;
        myItems.pop_front();
        return s;
    }
    count = std::min(capacity, front.text.size() - myOffset);
    std::memcpy(b, front.text.data() + myOffset, count);
    myOffset += count;
    if (myOffset == front.text.size()) {
        myItems.pop_front();
        myOffset = 0;
    }
    return count > 0 ? ReadStatus::Data : ReadStatus::Timeout;
}

} // namespace roamtrace::gpsutils
