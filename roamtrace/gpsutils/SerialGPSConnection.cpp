/*
 * Runs a GPS port on a thread of its own and feeds its bytes to the NMEA decoder, which calls the
 * listener on that thread. run() opens the port, retries while that fails, then reads chunks,
 * optionally appends each to a capture file, and decodes it; a lost connection leads back to the
 * opening. The port is a replay of the capture file, one from the installed maker, or a stub that
 * never opens. close() stops the thread and must finish before the members go away.
 */
#include "roamtrace/gpsutils/SerialGPSConnection.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/ReplayFilePort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <span>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

// Class-wide settings; written once at start, before any reading thread runs.
SerialGPSConnection::PortMaker& portMaker()
{
    static SerialGPSConnection::PortMaker maker;
    return maker;
}

// An installed report must not be empty, since it is called without a test. It can run on the
// reading thread, which opens the capture and closes it after a failed write.
SerialGPSConnection::ErrorReport& errorReport()
{
    static SerialGPSConnection::ErrorReport report = [](const std::string& message, const std::string& error) {
        std::cerr << message << ": " << error << '\n';
    };
    return report;
}

std::filesystem::path& programDirectory()
{
    static std::filesystem::path dir;
    return dir;
}

// Stands in for a serial port when no maker is installed: it never opens.
class NoPort : public GPSPort {
public:
    // With this port run() stays in its retry loop, reporting no connection until close().
    explicit NoPort(std::string name) : myName(std::move(name)) {}
    bool open(std::string& error) override
    {
        error = "no serial port support for " + myName;
        return false;
    }
    ReadStatus read(char*, std::size_t, int, std::size_t& count, std::string&) override
    {
        count = 0;
        return ReadStatus::Failed;
    }
    void close() override {}
    void interrupt() override {}
    std::string describe() const override { return myName; }

private:
    std::string myName;
};

} // namespace

void SerialGPSConnection::setPortMaker(PortMaker maker)
{
    portMaker() = std::move(maker);
}

void SerialGPSConnection::setErrorReport(ErrorReport report)
{
    errorReport() = std::move(report);
}

void SerialGPSConnection::setProgramDirectory(const std::filesystem::path& dir)
{
    programDirectory() = dir;
}

std::filesystem::path SerialGPSConnection::captureFilePath()
{
    // With no directory set, the result is logFileName alone.
    return programDirectory() / logFileName;
}

std::unique_ptr<GPSPort> SerialGPSConnection::makePort(const SerialPortOptions& options)
{
    // The replay switch wins over an installed maker. The choice is made when the connection is
    // constructed, so later changes of the switch or the maker do not alter its port.
    if (isEmulating) {
        return std::make_unique<ReplayFilePort>(captureFilePath(), false);
    }
    if (portMaker()) {
        return portMaker()(options);
    }
    return std::make_unique<NoPort>(options.name);
}

std::unique_ptr<SerialGPSConnection> SerialGPSConnection::getAnActiveSerialGPSConnection(
    const SerialPortOptions& options, ReceiverListener* listener)
{
    auto c = std::make_unique<SerialGPSConnection>(options, listener);
    // The thread is running before the caller gets the pointer, so the listener must be ready for
    // events at once.
    c->startReading();
    return c;
}

SerialGPSConnection::SerialGPSConnection(const SerialPortOptions& options, ReceiverListener* listener)
    : SerialGPSConnection(options, listener, makePort(options))
{
}

// A null port falls back to makePort(). The decoder gets a reference to status, so it and run()
// change the same value.
SerialGPSConnection::SerialGPSConnection(const SerialPortOptions& options, ReceiverListener* listener,
                                         std::unique_ptr<GPSPort> port)
    : currentSPO(options), myPort(port ? std::move(port) : makePort(options)), myDecoder(status, this)
{
    myDecoder.setListener(listener);
}

SerialGPSConnection::~SerialGPSConnection()
{
    // Destroying a std::thread that is still joinable would end the program.
    close();
}

bool SerialGPSConnection::startReading()
{
    // At most one reading thread is started, and none after close(), because isStopping is never
    // reset here.
    if (reader.joinable() || isStopping) {
        return status.load() != STATUS_NOK;
    }
    reader = std::thread([this] { run(); });
    // The new thread may not have tried the port yet, so true does not mean that it is open.
    return status.load() != STATUS_NOK;
}

// Must not be called from the listener on the reading thread, as a thread cannot join itself. A
// second call finds nothing left to join or to close.
void SerialGPSConnection::close()
{
    {
        // The lock keeps the change from falling between pause()'s test and its sleep, where the
        // wake-up would be lost and the full retry time waited out.
        std::lock_guard lock(myMutex);
        isStopping = true;
    }
    myWake.notify_all();
    if (myPort) {
        // The thread may be blocked in a read that myWake does not reach.
        myPort->interrupt();
    }
    if (reader.joinable()) {
        reader.join();
    }
    // The capture ends with the connection; the class-wide switch stays for the next one.
    if (outLog != nullptr) {
        // Only after the join, because the reading thread writes to outLog without a lock.
        std::fclose(outLog);
        outLog = nullptr;
    }
}

// True when the whole time passed, false as soon as the connection is stopping.
bool SerialGPSConnection::pause(int ms)
{
    std::unique_lock lock(myMutex);
    return !myWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return isStopping.load(); });
}

bool SerialGPSConnection::startLog()
{
    if (outLog == nullptr) {
        // Append mode keeps earlier captures in the file. A call while the capture is already open
        // keeps the same handle.
        outLog = std::fopen(captureFilePath().c_str(), "ab");
        if (outLog == nullptr) {
            errorReport()("Error starting to log GPS data", captureFilePath().string() + ": " + std::strerror(errno));
            isLogging = false;
            return false;
        }
    }
    isLogging = true;
    return true;
}

void SerialGPSConnection::stopLog()
{
    if (outLog != nullptr) {
        // fclose writes out what is still buffered, so it can fail even when every earlier write
        // succeeded.
        const bool ok = std::fclose(outLog) == 0;
        outLog = nullptr;
        if (!ok) {
            errorReport()("Error stopping to log GPS data", std::strerror(errno));
        }
    }
    isLogging = false;
}

// Writes one record: the length as four hex digits, then the bytes. A chunk of 300 bytes has the
// length 012c in hex; four digits reach up to 65535. The flush leaves complete records on disk if
// the program ends abruptly.
bool SerialGPSConnection::capture(const char* b, std::size_t n)
{
    char prefix[4];
    Converters::intToHexBytes(static_cast<int>(n), prefix, 0, 4);
    return std::fwrite(prefix, 1, 4, outLog) == 4 && std::fwrite(b, 1, n, outLog) == n && std::fflush(outLog) == 0;
}

// Stores the status every time but posts an event only when it differs from the last one posted
// here, so a port that fails to open again and again does not flood the listener.
void SerialGPSConnection::loopStatus(int s, int& lastPosted)
{
    status.store(s);
    if (s != lastPosted) {
        myDecoder.postStatusEvent();
        lastPosted = s;
    }
}

void SerialGPSConnection::run()
{
    NMEAStreamBuffer buffer(BUFFMAX);
    int lastPosted = status.load();
    const bool chunked = myPort->deliversChunks();
    std::string error;

    // An emulated connection reads the same file that startLog() appends to, so capturing it would
    // make the file grow while it is being replayed.
    if (isEmulating || chunked) {
        isLogging = false; // a replay is never captured again
    } else if (isLogging && !startLog()) {
        status = STATUS_NOK;
    }

    while (!isStopping) {
        // Connect, and keep trying.
        ++debugCounter;
        error.clear();
        if (!myPort->open(error)) {
            loopStatus(STATUS_NOK, lastPosted);
            if (!pause(myTimings.retryMs)) {
                break;
            }
            continue;
        }
        // Forgets the last posted time; otherwise a replay that starts over at that same time
        // would have its first point dropped as a duplicate.
        myDecoder.restart();
        loopStatus(STATUS_OK, lastPosted);

        bool lost = false;
        bool ended = false;
        while (!lost && !ended && !isStopping) {
            // Bytes of an unfinished sentence can remain from the last round; the difference taken
            // below is what this round added, so they are not captured twice.
            const std::size_t before = buffer.held();
            if (chunked) {
                std::size_t got = 0;
                const auto rs = myPort->read(buffer.space(), buffer.spaceLeft(), myTimings.silenceMs, got, error);
                if (rs == GPSPort::ReadStatus::Data) {
                    buffer.added(got);
                } else if (rs == GPSPort::ReadStatus::Failed) {
                    // Leaves the inner loop only, so the port is closed and opened again, which
                    // starts a looping replay from its beginning.
                    loopStatus(STATUS_NOK, lastPosted); // includes the end of a looping replay
                    lost = true;
                } else if (rs != GPSPort::ReadStatus::Timeout) {
                    ended = true;
                }
            } else {
                int lines = NBLINESINBUFFER;
                while (lines > 0 && buffer.spaceLeft() > 1) {
                    std::size_t got = 0;
                    const auto rs = myPort->read(buffer.space(), buffer.spaceLeft(), myTimings.silenceMs, got, error);
                    if (rs == GPSPort::ReadStatus::Data) {
                        // Counted while space() still points at the new bytes. One read can bring
                        // several line ends and take lines below 0, hence the test for > 0.
                        lines -= static_cast<int>(std::count(buffer.space(), buffer.space() + got, '\n'));
                        buffer.added(got);
                    } else if (rs == GPSPort::ReadStatus::Timeout) {
                        // Silent receiver: not connected; re-open once this chunk is complete.
                        loopStatus(STATUS_NOK, lastPosted);
                        lost = true;
                    } else if (rs == GPSPort::ReadStatus::Failed) {
                        loopStatus(STATUS_NOK, lastPosted);
                        lost = true;
                        break;
                    } else {
                        // Any other status means the input is over: the bytes already gathered are
                        // still decoded below, then the thread finishes without re-opening.
                        ended = true;
                        break;
                    }
                    if (isStopping) {
                        break;
                    }
                }
            }
            const std::size_t n = buffer.held() - before;
            if (n > 0) {
                // Captured before decoding, while the new bytes are still in place in the buffer.
                // If the write fails, the chunk is decoded all the same, and stopLog() clears
                // outLog so that the next connection can go on without a capture.
                if (outLog != nullptr && !capture(buffer.data() + before, n)) {
                    loopStatus(STATUS_NOK, lastPosted);
                    stopLog();
                    lost = true;
                }
                buffer.decode(myDecoder);
            }
            error.clear();
        }
        myPort->close(); // before any re-open: a port may refuse a second opening
        if (ended) {
            break;
        }
    }
    // Reached both after a stop and at the end of the input, so the listener learns that the
    // connection is gone before hasFinished is set.
    loopStatus(STATUS_NOK, lastPosted);
    hasFinished = true;
}

} // namespace roamtrace::gpsutils
