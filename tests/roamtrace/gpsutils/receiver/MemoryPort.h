#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace roamtrace::gpsutils {

// A scripted byte source for tests: the test pushes chunks, failures and the end of the stream
// from its own thread; reads take them in order and time out while nothing is queued.
class MemoryPort : public GPSPort {
public:
    // chunked: each pushed piece is decoded as one chunk (like a replay); otherwise pieces are
    // gathered like the bytes of a serial port.
    explicit MemoryPort(bool chunked = false) : isChunked(chunked) { }

    void push(std::string bytes);
    void pushFailure(std::string error); // the next read fails (the stream broke)
    void pushEnd(); // the next read ends the stream
    void setOpenFails(bool fails); // open() fails while set
    void setOutlastsSilence(bool outlasts) { isOutlasting = outlasts; } // before the connection starts
    int openCount() const { return myOpens.load(); }
    int closeCount() const { return myCloses.load(); }
    bool isOpen() const { return myOpen.load(); }

    bool open(std::string& error) override;
    ReadStatus read(char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override;
    std::string describe() const override { return "memory"; }
    bool deliversChunks() const override { return isChunked; }
    bool outlastsSilence() const override { return isOutlasting; }

private:
    struct Item {
        enum Kind { Bytes, Failure, End } kind;
        std::string text; // the bytes, or the error
    };

    bool isChunked;
    bool isOutlasting = false;
    std::mutex myMutex;
    std::condition_variable myWake;
    std::deque<Item> myItems;
    std::size_t myOffset = 0; // into the front Bytes item
    bool openFails = false;
    bool interrupted = false;
    std::atomic<int> myOpens{ 0 };
    std::atomic<int> myCloses{ 0 };
    std::atomic<bool> myOpen{ false };
};

} // namespace roamtrace::gpsutils
