#pragma once

#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace roamtrace::gpsutils {

// A serial port whose rate is "auto": it opens the port at each rate in turn, most common
// first, until checksummed sentences arrive. Bytes alone prove nothing: at a wrong rate a
// receiver still sends bytes, garbled ones. The rate found is kept, across re-openings too,
// until bytes keep coming without a sentence; the search then starts again. Every byte read
// passes on, so the connection tells junk from NMEA as for any port.
class AutoBaudPort : public GPSPort {
public:
    static constexpr std::array<int, 6> RATES = { 4800, 9600, 38400, 115200, 19200, 57600 };
    // Valid sentences that prove a rate, when they also make up half the bytes read at it: one
    // could come of garbled bytes by chance (a checksum matches one time in 256), two that
    // fill most of what arrives practically never do.
    static constexpr int SENTENCES_TO_FIND = 2;

    struct Timings {
        int trialMs = 2500; // at one rate, with bytes but no sentence, before the next rate
        int keptMs = 5000; // at the rate found, a window of bytes mostly not sentences resumes the search
    };

    using PortMaker = std::function<std::unique_ptr<GPSPort>(const SerialPortOptions&)>;

    AutoBaudPort(SerialPortOptions options, PortMaker maker);
    AutoBaudPort(SerialPortOptions options, PortMaker maker, Timings timings);
    ~AutoBaudPort() override;
    AutoBaudPort(const AutoBaudPort&) = delete;
    AutoBaudPort& operator=(const AutoBaudPort&) = delete;

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override;
    std::string describe() const override { return myOptions.name; }
    // "9600 baud, found by itself", "auto, trying 38400 baud"; brief "9600 auto", "auto 38400?".
    void settingInWords(std::string& out, bool brief) const override;
    // In the first round of rates.
    bool isSearching() const override;
    // "tried 4800, 9600, ... and 57600 baud".
    void junkAdviceInWords(std::string& out) const override;

    // The rate proved by sentences, 0 while searching; any thread.
    int foundRate() const { return myFound.load(); }
    // The rate the port is set to now; any thread.
    int currentRate() const { return RATES[static_cast<std::size_t>(myIndex.load())]; }
    // "4800, 9600 and 38400": the rates tried since the search began.
    std::string ratesTried() const;

private:
    // Counts the sentences that read() passed on, per rate.
    struct Counter;
    // Re-opens the port at the next rate; false with error text when it cannot be opened.
    [[nodiscard]] bool nextRate(std::string& error);
    [[nodiscard]] bool openAtCurrentRate(std::string& error);

    SerialPortOptions myOptions;
    PortMaker myMaker;
    Timings myTimings;
    std::unique_ptr<GPSPort> myPort; // at the current rate
    mutable std::mutex myPortMutex; // interrupt() may come while the port is replaced
    bool myInterrupted = false;
    std::unique_ptr<Counter> myCounter;
    NMEAStreamBuffer myLexed; // the bytes read, framed to count the sentences
    std::atomic<int> myIndex{ 0 }; // into RATES
    std::atomic<int> myFound{ 0 };
    std::atomic<int> myTried{ 1 }; // rates tried since the search began
    std::chrono::steady_clock::time_point myRateSetAt; // or, once found, its window began
    std::size_t myBytesAtRate = 0; // read since then
};

} // namespace roamtrace::gpsutils
