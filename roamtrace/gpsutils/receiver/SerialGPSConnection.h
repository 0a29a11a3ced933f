#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace roamtrace::gpsutils {

class ReceiverListener;

// The connection to a GPS receiver. A reading thread of its own opens the port (and keeps
// trying every 2 s while it cannot), gathers chunks of about 8 lines, decodes them and posts
// ReceiverEvents to the one listener, on the reading thread. It re-opens the port 2 s after a
// read error or the end of its data, and once 5 s without data have been followed by a complete
// chunk, unless the port outlasts silences (GPSPort::outlastsSilence: UDP, TCP listening). A
// silence never costs a fix: those decoded before it are posted first, those after it with the
// status their data give. Only the reading thread touches the decoder and its point; other
// threads see status (atomic) and event copies.
//
// The status follows the receiver: STATUS_NOK until bytes arrive from the opened port,
// STATUS_GPSLOST while they hold no fix, STATUS_OK with a fix, STATUS_NOK again through a
// silence. Why the port cannot be opened or read goes to the error report, once, and again only
// when the reason changes.
class SerialGPSConnection : public ReceiverSource {
public:
    static constexpr GpsStatus STATUS_OK = NMEADecoder::STATUS_OK;
    static constexpr GpsStatus STATUS_GPSLOST = NMEADecoder::STATUS_GPSLOST;
    static constexpr GpsStatus STATUS_NOK = NMEADecoder::STATUS_NOK;
    static constexpr int BUFFMAX = 1024; // reading buffer, bytes
    static constexpr int NBLINESINBUFFER = 8; // line feeds gathered before a chunk is decoded
    static constexpr int NBSATMAX = NMEADecoder::NBSATMAX;

    // The capture file, which is also the replay source, in the program directory.
    static constexpr std::string_view logFileName = "tmpGPSLog.txt";
    // Raw capture and replay switches of the program, set on the user-interface thread before a
    // connection is built; a connection reads them when it starts and never writes them.
    static inline std::atomic<bool> isLogging{ false };
    static inline std::atomic<bool> isEmulating{ false };

    // The waits of the reading loop, in milliseconds; tests shorten them.
    struct Timings {
        int retryMs = 2000; // between attempts to open the port
        int silenceMs = 5000; // without data before the status drops to STATUS_NOK
        int replayChunkMs = 1000;
        int junkPauseMs = 50; // after a block of a port's bytes that held no sentence at all
        int notNmeaMs = 3000; // of bytes without a sentence before they are said not to be NMEA
    };

    // Makes the port for a set of options (the runtime's serial port, SerialPort::maker()).
    using PortMaker = std::function<std::unique_ptr<GPSPort>(const SerialPortOptions&)>;
    // Receives the failures that the user must know of: the message, then the system's error.
    // Called on the reading thread.
    using ErrorReport = std::function<void(const std::string& message, const std::string& error)>;

    // What a connection takes from the program that builds it.
    struct Environment {
        PortMaker portMaker; // none: no port ever opens
        PortMaker modemPortMaker; // the ports named modem:// (ivu::ModemPort); none: they never open
        ErrorReport errorReport; // none: "message: error" on stderr
        std::filesystem::path programDirectory; // where the capture file lies
    };

    static std::filesystem::path captureFilePath(const std::filesystem::path& programDirectory)
    {
        return programDirectory / logFileName;
    }

    // Builds a connection on the port that the options name (or the replay of the capture file
    // while isEmulating is on) and starts reading.
    static std::unique_ptr<SerialGPSConnection> getAnActiveSerialGPSConnection(
        const SerialPortOptions& options, ReceiverListener* listener, Environment environment = {});

    // With a port of the caller's (replay of a given file, tests), or null for the usual one.
    SerialGPSConnection(const SerialPortOptions& options, ReceiverListener* listener,
        std::unique_ptr<GPSPort> port = nullptr, Environment environment = {});
    SerialGPSConnection(const SerialGPSConnection&) = delete;
    SerialGPSConnection& operator=(const SerialGPSConnection&) = delete;
    ~SerialGPSConnection(); // close()

    void setTimings(const Timings& timings) { myTimings = timings; } // before startReading
    // Starts the reading thread; whether status is not STATUS_NOK at that moment. Not a
    // failure report (a port that fails is posted as STATUS_NOK by the loop): no caller uses it.
    bool startReading();
    // Stops the reading thread and waits for it, then stops the raw capture. The listener may
    // receive a last status event during the call, on the reading thread.
    void close();
    // True once the reading thread has ended (closed, or a fast replay reached its end).
    bool isFinished() const { return hasFinished.load(); }
    // True once the raw capture could not be started or written (it was reported then).
    bool captureHasFailed() const { return hasCaptureFailed.load(); }
    // True once bytes have arrived from the port (a replay's too).
    bool hasDelivered() const { return hasDeliveredData.load(); }
    // True once the data came to an end (a replay that does not loop), set before the last
    // status event, so that whoever receives it can say why the data stopped.
    bool hasReachedEnd() const { return reachedEnd.load(); }

    void setListener(ReceiverListener* listener) { myDecoder.setListener(listener); }

    // The port's setting in words ("9600 baud, found by itself", "on 127.0.0.1:10110"), empty
    // when its name says it all; any thread. A change is posted as a status event.
    std::string settingInWords(bool brief = false) const;
    // While the port's bytes have held no sentence for Timings::notNmeaMs: "data from PORT is
    // not NMEA: check the baud rate" (with an automatic rate, the rates tried); empty
    // otherwise. Any thread; reported once ("GPS data") and posted as a status event.
    std::string dataProblem() const;

    // Raw capture of every chunk into captureFile(); called on the reading thread.
    [[nodiscard]] bool startLog();
    void stopLog();
    std::filesystem::path captureFile() const { return captureFilePath(myEnvironment.programDirectory); }

    // Frames and decodes b[0..len) as the reading thread does (reading thread or tests only).
    std::size_t parseNMEAContent(const char* b, std::size_t len) { return myDecoder.parseNMEAContent(b, len); }
    const NMEADecoder& decoder() const { return myDecoder; }

    std::atomic<GpsStatus> status{ STATUS_NOK };
    std::atomic<int> debugCounter{ 0 }; // connection attempts
    const SerialPortOptions currentSPO;

private:
    void run();
    // Sleeps up to ms; false when close() came first.
    bool pause(int ms);
    // A status change made by the reading loop, posted when it differs from the last posted.
    void loopStatus(GpsStatus s);
    // Appends one chunk to the capture file; false on a write error (errno set).
    [[nodiscard]] bool capture(const char* b, std::size_t n);
    // A capture write failed: said once, with the file and errno's reason; the capture stops.
    void captureFailed();
    void report(const std::string& message, const std::string& error) const;
    // A port failure, reported when its reason differs from the last one reported.
    void reportPort(const std::string& error);

    std::unique_ptr<GPSPort> makePort(const SerialPortOptions& options) const;
    // Reads the port's setting in words; whether it changed.
    bool noteSetting();
    // After a block of the port's bytes: whether it held a sentence. Says when the bytes are
    // not NMEA, and posts a change of that or of the port's setting.
    void noteBlock(bool read, bool heardSentence);

    Environment myEnvironment;
    std::unique_ptr<GPSPort> myPort;
    NMEADecoder myDecoder;
    Timings myTimings;
    std::thread reader;
    std::atomic<bool> reachedEnd{ false };
    bool hasDating = false; // a recording's first day is read ahead once it has opened
    std::mutex myMutex;
    std::condition_variable myWake;
    std::atomic<bool> isStopping{ false };
    std::atomic<bool> hasFinished{ false };
    std::FILE* outLog = nullptr;
    std::string myReportedPortError; // the last port failure reported; empty once data flowed
    std::string myReportedReplayError; // a replay's fault, said once whatever flowed before it
    std::atomic<bool> hasCaptureFailed{ false };
    std::atomic<bool> hasDeliveredData{ false };
    mutable std::mutex myStateMutex; // guards the two texts below
    std::string mySetting;
    std::string myBriefSetting;
    std::string myDataProblem;
    std::string myScratch; // the port's setting as last read (reading thread)
    std::string myBriefScratch;
    std::optional<std::chrono::steady_clock::time_point> myJunkSince; // bytes without sentences
};

} // namespace roamtrace::gpsutils
