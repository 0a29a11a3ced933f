#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace roamtrace::gpsutils {

// The byte source of a GPS connection: a serial device, a replay file or a test feed.
// open/read/close run on the reading thread only; interrupt() may come from any thread and
// makes a blocked or later read return Interrupted until the next open().
class GPSPort {
public:
    enum class ReadStatus {
        Data, // count > 0 bytes were stored
        Timeout, // nothing arrived within the wait
        Failed, // the stream broke (error text set); re-opening may help
        EndOfStream, // a finite source is exhausted; re-opening will not help
        Interrupted // interrupt() was called
    };

    virtual ~GPSPort() = default;

    // Opens the source; false with error text when it cannot be opened now.
    [[nodiscard]] virtual bool open(std::string& error) = 0;
    // Reads at most capacity bytes into b, waiting at most timeoutMs for the first of them.
    [[nodiscard]] virtual ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) = 0;
    virtual void close() = 0;
    virtual void interrupt() = 0;
    // Human-readable source name for messages.
    virtual std::string describe() const = 0;
    // True when a silence says nothing against the port (a bound UDP socket, a listening TCP
    // socket: they wait for senders), which then stays open through it. Otherwise a silence may
    // hide a fault that no read reports (a stalled TCP connection, a serial adapter), and the
    // port is re-opened once the chunk that the silence left open is whole.
    virtual bool outlastsSilence() const { return false; }
    // True when each read returns one whole chunk to decode (a replay); false for a stream
    // whose reads are gathered until a chunk holds enough lines (a serial port).
    virtual bool deliversChunks() const { return false; }
    // True when the last Failed read was the end of a source that starts over (a paced
    // replay), which is no fault to report.
    virtual bool failedAtItsEnd() const { return false; }
    // True for a recording (a replay), which dates its fixes by itself: its fixes before its
    // first date take that date (firstDay), never this device's, which a live receiver's take.
    virtual bool isRecording() const { return false; }
    // A recording's first day, as its first date gives it when read ahead; absent when it
    // gives none (or for a live source). May read the whole source; called after open().
    virtual std::optional<std::chrono::sys_days> firstDay() { return std::nullopt; }
    // The port's setting in words for the user ("9600 baud", "listening on 127.0.0.1:10110"),
    // written into out so that its storage is reused; empty when the name says it all. Brief:
    // a few characters, for a line at 240 pixels ("9600", "loopback"). Reading thread only.
    virtual void settingInWords(std::string& out, bool brief) const
    {
        static_cast<void>(brief);
        out.clear();
    }
    // True while bytes that hold no sentence are to be expected: a rate is being searched for.
    virtual bool isSearching() const { return false; }
    // What the user should check when the port's bytes hold no sentence ("check the baud
    // rate"), or the settings tried in vain; empty when nothing can be said.
    virtual void junkAdviceInWords(std::string& out) const { out.clear(); }
};

} // namespace roamtrace::gpsutils
