#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"

#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace roamtrace::gpsutils {

ReplayFilePort::ReplayFilePort(std::filesystem::path file, bool fast, int chunkIntervalMs, bool loops)
    : myFile(std::move(file)), isFast(fast), isLooping(loops), myInterval(chunkIntervalMs)
{ }

ReplayFilePort::~ReplayFilePort()
{
    close();
}

bool ReplayFilePort::open(std::string& error)
{
    close();
    myStream = std::fopen(myFile.c_str(), "rb");
    if (myStream == nullptr) {
        error = myFile.string() + ": " + std::strerror(errno);
        return false;
    }
    // The content tells the format, wherever its first sentence starts: a line of binary junk
    // or an AIS sentence may come first.
    const StreamKindDetector::Result kind = StreamKindDetector::detectStream(myStream);
    if (kind.kind != StreamKindDetector::Kind::NMEA && kind.kind != StreamKindDetector::Kind::Capture) {
        error = myFile.string() + ": not an NMEA recording nor a capture file: " +
            (kind.kind == StreamKindDetector::Kind::Unknown
                    ? kind.reason
                    : "it is " + std::string(StreamKindDetector::describe(kind.kind)));
        close();
        return false;
    }
    isText = kind.kind == StreamKindDetector::Kind::NMEA;
    std::rewind(myStream);
    myPos = myEnd = 0;
    atLineStart = true;
    pending = 0;
    return true;
}

void ReplayFilePort::close()
{
    if (myStream != nullptr) {
        std::fclose(myStream);
        myStream = nullptr;
    }
}

void ReplayFilePort::interrupt()
{
    {
        std::lock_guard lock(myMutex);
        isInterrupted = true;
    }
    myWake.notify_all();
}

GPSPort::ReadStatus ReplayFilePort::endOfFile(std::string& error, const char* what)
{
    error = std::string("Error reading the replay file: ") + what;
    isAtEnd = std::strcmp(what, "empty") == 0;
    return isFast || !isLooping ? ReadStatus::EndOfStream : ReadStatus::Failed;
}

bool ReplayFilePort::refill()
{
    if (myPos < myEnd) {
        return true;
    }
    myPos = 0;
    myEnd = std::fread(myBlock, 1, BLOCK, myStream);
    return myEnd > 0;
}

std::size_t ReplayFilePort::readBytes(char* b, std::size_t n)
{
    std::size_t done = 0;
    while (done < n && refill()) {
        const std::size_t take = std::min(n - done, myEnd - myPos);
        std::memcpy(b + done, myBlock + myPos, take);
        myPos += take;
        done += take;
    }
    return done;
}

std::size_t ReplayFilePort::readText(char* b, std::size_t capacity)
{
    std::size_t n = 0;
    int lines = 0;
    while (n < capacity && lines < LINES_PER_CHUNK && refill()) {
        if (atLineStart && myBlock[myPos] == '#') {
            // A comment line: skip to its line feed, which may lie in a later block.
            const void* lf = std::memchr(myBlock + myPos, '\n', myEnd - myPos);
            if (lf == nullptr) {
                myPos = myEnd;
            } else {
                myPos = static_cast<std::size_t>(static_cast<const char*>(lf) - myBlock) + 1;
                atLineStart = true;
            }
            continue;
        }
        const std::size_t avail = std::min(capacity - n, myEnd - myPos);
        const void* lf = std::memchr(myBlock + myPos, '\n', avail);
        const std::size_t take =
            lf == nullptr ? avail : static_cast<std::size_t>(static_cast<const char*>(lf) - (myBlock + myPos)) + 1;
        std::memcpy(b + n, myBlock + myPos, take);
        myPos += take;
        n += take;
        atLineStart = lf != nullptr;
        if (lf != nullptr) {
            ++lines;
        }
    }
    return n;
}

GPSPort::ReadStatus ReplayFilePort::read(
    char* b, std::size_t capacity, int /*timeoutMs*/, std::size_t& count, std::string& error)
{
    count = 0;
    isAtEnd = false;
    if (myStream == nullptr) {
        error = "replay file not open";
        return ReadStatus::Failed;
    }
    if (!isFast) {
        std::unique_lock lock(myMutex);
        myWake.wait_for(lock, std::chrono::milliseconds(myInterval), [this] { return isInterrupted.load(); });
    }
    if (isInterrupted) {
        return ReadStatus::Interrupted;
    }
    if (isText) {
        count = readText(b, capacity);
        return count > 0 ? ReadStatus::Data : endOfFile(error, "empty");
    }
    if (pending == 0) {
        char prefix[4];
        const std::size_t got = readBytes(prefix, 4);
        if (got == 0) {
            return endOfFile(error, "empty");
        }
        long n = 0;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = prefix[i];
            const bool digit = c >= '0' && c <= '9';
            const bool upper = c >= 'A' && c <= 'F';
            if (!digit && !upper) {
                return endOfFile(error, "a block of the capture file has no valid length");
            }
            n = n * 16 + (digit ? c - '0' : c - 'A' + 10);
        }
        if (got < 4) {
            return endOfFile(error, "the capture file ends inside the length of a block");
        }
        pending = n;
        if (pending == 0) {
            return ReadStatus::Timeout; // an empty chunk: nothing this time
        }
    }
    const std::size_t want = std::min(static_cast<std::size_t>(pending), capacity);
    count = readBytes(b, want);
    if (count == 0) {
        pending = 0;
        return endOfFile(error, "the capture file ends inside a block");
    }
    pending -= static_cast<long>(count);
    return ReadStatus::Data;
}

std::optional<std::chrono::sys_days> ReplayFilePort::firstDay()
{
    if (hasReadAhead) {
        return myFirstDay;
    }
    hasReadAhead = true;
    // The same reading and decoding as the replay's, at once, until the first date.
    auto ahead = std::make_unique<ReplayFilePort>(myFile, true);
    std::string error;
    if (!ahead->open(error)) {
        return std::nullopt; // the replay itself says why
    }
    std::atomic<GpsStatus> status{ GpsStatus::OK };
    auto decoder = std::make_unique<NMEADecoder>(status, nullptr);
    NMEAStreamBuffer buffer(BLOCK);
    while (!decoder->firstDay()) {
        std::size_t count = 0;
        if (ahead->read(buffer.space(), buffer.spaceLeft(), 0, count, error) != ReadStatus::Data) {
            break;
        }
        buffer.added(count);
        buffer.decode(*decoder);
    }
    myFirstDay = decoder->firstDay();
    return myFirstDay;
}

} // namespace roamtrace::gpsutils
