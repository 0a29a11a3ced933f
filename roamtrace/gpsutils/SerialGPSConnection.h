#pragma once

#include "roamtrace/gpsutils/GPSPort.h"
#include "roamtrace/gpsutils/NMEADecoder.h"
#include "roamtrace/gpsutils/SerialPortOptions.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace roamtrace::gpsutils {

class ReceiverListener;

// The connection to a GPS receiver. A reading thread of its own opens the port (and keeps
// trying every 2 s while it cannot), gathers chunks of about 8 lines, decodes them and posts
// ReceiverEvents to the one listener, on the reading thread. It re-opens the port after a read
// error, and once 5 s without data have been followed by a complete chunk. Only the reading
// thread touches the decoder and its point; other threads see status (atomic) and event copies.
class SerialGPSConnection {
public:
    static constexpr int STATUS_OK = NMEADecoder::STATUS_OK;
    static constexpr int STATUS_GPSLOST = NMEADecoder::STATUS_GPSLOST;
    static constexpr int STATUS_NOK = NMEADecoder::STATUS_NOK;
    static constexpr int BUFFMAX = 1024;       // reading buffer, bytes
    static constexpr int NBLINESINBUFFER = 8;  // line feeds gathered before a chunk is decoded
    static constexpr int NBSATMAX = NMEADecoder::NBSATMAX;

    // The capture file, which is also the replay source, in the program directory.
    static constexpr std::string_view logFileName = "tmpGPSLog.txt";
    static inline std::atomic<bool> isLogging{false};   // raw capture switch
    static inline std::atomic<bool> isEmulating{false}; // replay switch

    // The waits of the reading loop, in milliseconds; tests shorten them.
    struct Timings {
        int retryMs = 2000;   // between attempts to open the port
        int silenceMs = 5000; // without data before the status drops to STATUS_NOK
        int replayChunkMs = 1000;
    };

    // Makes the port for a set of options; the runtime installs the serial port's maker.
    using PortMaker = std::function<std::unique_ptr<GPSPort>(const SerialPortOptions&)>;
    // Receives the failures that the user must know of: the message, then the system's error.
    using ErrorReport = std::function<void(const std::string& message, const std::string& error)>;

    // Class-wide settings, made before the first connection is built.
    static void setPortMaker(PortMaker maker);
    static void setErrorReport(ErrorReport report);
    static void setProgramDirectory(const std::filesystem::path& dir);
    static std::filesystem::path captureFilePath();

    // Builds a connection on the port that the options name (or the replay of the capture file
    // while isEmulating is on) and starts reading.
    static std::unique_ptr<SerialGPSConnection> getAnActiveSerialGPSConnection(const SerialPortOptions& options,
                                                                               ReceiverListener* listener);

    SerialGPSConnection(const SerialPortOptions& options, ReceiverListener* listener);
    // With a port of the caller's (replay of a given file, tests); null takes the usual one.
    SerialGPSConnection(const SerialPortOptions& options, ReceiverListener* listener,
                        std::unique_ptr<GPSPort> port);
    SerialGPSConnection(const SerialGPSConnection&) = delete;
    SerialGPSConnection& operator=(const SerialGPSConnection&) = delete;
    ~SerialGPSConnection(); // close()

    void setTimings(const Timings& timings) { myTimings = timings; } // before startReading
    // Starts the reading thread; whether status is not STATUS_NOK at that moment.
    bool startReading();
    // Stops the reading thread and waits for it, then stops the raw capture. The listener may
    // receive a last status event during the call, on the reading thread.
    void close();
    // True once the reading thread has ended (closed, or a fast replay reached its end).
    bool isFinished() const { return hasFinished.load(); }

    void setListener(ReceiverListener* listener) { myDecoder.setListener(listener); }

    // Raw capture of every chunk into captureFilePath(); called on the reading thread.
    bool startLog();
    void stopLog();

    static std::string getPortOptionsAsString(const SerialPortOptions& options) { return options.toString(); }
    static std::optional<SerialPortOptions> getPortOptionsFromString(std::string_view text)
    {
        return SerialPortOptions::fromString(text);
    }
    static SerialPortOptions getDefaultPortOptions() { return SerialPortOptions::defaults(); }

    // Frames and decodes b[0..len) as the reading thread does (reading thread or tests only).
    std::size_t parseNMEAContent(const char* b, std::size_t len) { return myDecoder.parseNMEAContent(b, len); }
    const NMEADecoder& decoder() const { return myDecoder; }

    std::atomic<int> status{STATUS_NOK};
    std::atomic<int> debugCounter{0}; // connection attempts
    const SerialPortOptions currentSPO;

private:
    void run();
    // Sleeps up to ms; false when close() came first.
    bool pause(int ms);
    // A status change made by the reading loop, posted when it differs from the last it posted.
    void loopStatus(int s, int& lastPosted);
    // Appends one chunk to the capture file; false on a write error.
    bool capture(const char* b, std::size_t n);

    static std::unique_ptr<GPSPort> makePort(const SerialPortOptions& options);

    std::unique_ptr<GPSPort> myPort;
    NMEADecoder myDecoder;
    Timings myTimings;
    std::thread reader;
    std::mutex myMutex;
    std::condition_variable myWake;
    std::atomic<bool> isStopping{false};
    std::atomic<bool> hasFinished{false};
    std::FILE* outLog = nullptr;
};

} // namespace roamtrace::gpsutils
