#include "roamtrace/gpsutils/receiver/AutoBaudPort.h"

#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"

#include <algorithm>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

using Clock = std::chrono::steady_clock;

bool isNameByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// A sentence counts when its checksum holds and it is named as NMEA names sentences: five
// upper-case letters or digits, then a comma (or its end).
struct AutoBaudPort::Counter : NMEASentenceSink {
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override
    {
        if (last + 1 < first + 5) {
            return;
        }
        for (std::size_t i = first; i < first + 5; ++i) {
            if (!isNameByte(b[i])) {
                return;
            }
        }
        if (last + 1 > first + 5 && b[first + 5] != ',') {
            return;
        }
        ++count;
        bytes += last + 1 - first + 4; // with "$", "*" and the checksum
    }
    int count = 0;
    std::size_t bytes = 0; // in the sentences counted
};

AutoBaudPort::AutoBaudPort(SerialPortOptions options, PortMaker maker)
    : AutoBaudPort(std::move(options), std::move(maker), Timings{})
{ }

AutoBaudPort::AutoBaudPort(SerialPortOptions options, PortMaker maker, Timings timings)
    : myOptions(std::move(options)), myMaker(std::move(maker)), myTimings(timings),
      myCounter(std::make_unique<Counter>()), myRateSetAt(Clock::now())
{ }

AutoBaudPort::~AutoBaudPort()
{
    close();
}

std::string AutoBaudPort::ratesTried() const
{
    const int tried = std::min<int>(myTried.load(), static_cast<int>(RATES.size()));
    // The rates before the current one, in the order tried, wrapping round the list; after a
    // whole round, the list in its order.
    const int last = tried == static_cast<int>(RATES.size()) ? tried - 1 : myIndex.load();
    std::string text;
    for (int i = tried - 1; i >= 0; --i) {
        const int at = (last - i + static_cast<int>(RATES.size())) % static_cast<int>(RATES.size());
        text += (text.empty() ? "" : i == 0 ? " and " : ", ") + std::to_string(RATES[static_cast<std::size_t>(at)]);
    }
    return text;
}

void AutoBaudPort::settingInWords(std::string& out, bool brief) const
{
    if (const int found = myFound.load(); found != 0) {
        out = std::to_string(found);
        out += brief ? " auto" : " baud, found by itself";
    } else {
        out = brief ? "auto " : "auto, trying ";
        out += std::to_string(currentRate());
        out += brief ? "?" : " baud";
    }
}

bool AutoBaudPort::isSearching() const
{
    return myFound.load() == 0 && myTried.load() <= static_cast<int>(RATES.size());
}

void AutoBaudPort::junkAdviceInWords(std::string& out) const
{
    out = "tried " + ratesTried() + " baud";
}

bool AutoBaudPort::openAtCurrentRate(std::string& error)
{
    SerialPortOptions o = myOptions;
    o.rate = currentRate();
    std::unique_ptr<GPSPort> port = myMaker(o);
    const bool opened = port->open(error);
    {
        std::lock_guard lock(myPortMutex);
        myPort = std::move(port);
        if (myInterrupted) {
            myPort->interrupt(); // came while the port was replaced
        }
    }
    myLexed.clear();
    myCounter->count = 0;
    myCounter->bytes = 0;
    myBytesAtRate = 0;
    myRateSetAt = Clock::now();
    if (!opened) {
        std::lock_guard lock(myPortMutex);
        myPort.reset();
    }
    return opened;
}

bool AutoBaudPort::open(std::string& error)
{
    {
        std::lock_guard lock(myPortMutex);
        myInterrupted = false;
    }
    close();
    // The rate found stays: the receiver came back at it, most likely.
    return openAtCurrentRate(error);
}

bool AutoBaudPort::nextRate(std::string& error)
{
    close();
    // A rate found that stopped working starts a new search, from the next rate.
    myFound = 0;
    ++myTried;
    myIndex = (myIndex.load() + 1) % static_cast<int>(RATES.size());
    return openAtCurrentRate(error);
}

void AutoBaudPort::close()
{
    std::unique_ptr<GPSPort> old;
    {
        std::lock_guard lock(myPortMutex);
        old = std::move(myPort);
    }
    if (old) {
        old->close();
    }
}

void AutoBaudPort::interrupt()
{
    std::lock_guard lock(myPortMutex);
    myInterrupted = true;
    if (myPort) {
        myPort->interrupt();
    }
}

GPSPort::ReadStatus AutoBaudPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto now = Clock::now();
        // Searching, each rate has its trial. Found, the rate is judged over windows: one in
        // which bytes came but mostly no sentences ends it; a silent receiver is no wrong rate.
        const bool searching = myFound.load() == 0;
        const long long since = std::chrono::duration_cast<std::chrono::milliseconds>(now - myRateSetAt).count();
        bool due = searching && since >= myTimings.trialMs;
        if (!searching && since >= myTimings.keptMs) {
            due = myBytesAtRate > 0 && 2 * myCounter->bytes < myBytesAtRate;
            myRateSetAt = now; // the next window
            myBytesAtRate = 0;
            myCounter->bytes = 0;
        }
        if (due && !nextRate(error)) {
            return ReadStatus::Failed;
        }
        {
            std::lock_guard lock(myPortMutex);
            if (myInterrupted) {
                return ReadStatus::Interrupted;
            }
        }
        if (!myPort) {
            error = myOptions.name + ": not open";
            return ReadStatus::Failed;
        }
        const long long limit = myFound.load() == 0 ? myTimings.trialMs : myTimings.keptMs;
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const long long slice = std::clamp<long long>(std::min(left, limit - std::min(since, limit)), 1, limit);
        const ReadStatus rs = myPort->read(b, capacity, static_cast<int>(slice), count, error);
        if (rs == ReadStatus::Data) {
            myBytesAtRate += count;
            myLexed.feed(std::string_view(b, count), *myCounter);
            // Sentences, and mostly sentences: at a wrong rate one may pass its checksum by
            // chance, among garbage.
            if (myFound.load() == 0 && myCounter->count >= SENTENCES_TO_FIND && 2 * myCounter->bytes >= myBytesAtRate) {
                myFound = currentRate();
                myTried = 1;
                myRateSetAt = Clock::now(); // its first window
                myBytesAtRate = 0;
                myCounter->bytes = 0;
            }
            return rs;
        }
        if (rs != ReadStatus::Timeout) {
            return rs;
        }
        if (Clock::now() >= deadline) {
            return ReadStatus::Timeout;
        }
    }
}

} // namespace roamtrace::gpsutils
