#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/receiver/AutoBaudPort.h"
#include "roamtrace/gpsutils/receiver/GpsdPort.h"
#include "roamtrace/gpsutils/receiver/ModemPortName.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/receiver/NetworkPortName.h"
#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"
#include "roamtrace/gpsutils/receiver/TcpClientPort.h"
#include "roamtrace/gpsutils/receiver/TcpListenPort.h"
#include "roamtrace/gpsutils/receiver/UdpPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <span>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

// Stands in for a serial port when no maker is given: it never opens.
class NoPort : public GPSPort {
public:
    NoPort(std::string name, std::string why) : myName(std::move(name)), myWhy(std::move(why)) { }
    bool open(std::string& error) override
    {
        error = myWhy + myName;
        return false;
    }
    ReadStatus read(char*, std::size_t, int, std::size_t& count, std::string&) override
    {
        count = 0;
        return ReadStatus::Failed;
    }
    void close() override { }
    void interrupt() override { }
    std::string describe() const override { return myName; }

private:
    std::string myName;
    std::string myWhy;
};

// Hands each sentence on to the decoder and counts them, so that a block of junk is told.
struct SentenceCounter : NMEASentenceSink {
    explicit SentenceCounter(NMEASentenceSink& to) : decoder(to) { }
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override
    {
        ++count;
        decoder.analyseNMEAValues(b, first, last);
    }
    NMEASentenceSink& decoder;
    std::size_t count = 0;
};

} // namespace

std::unique_ptr<GPSPort> SerialGPSConnection::makePort(const SerialPortOptions& options) const
{
    if (isEmulating) {
        return std::make_unique<ReplayFilePort>(captureFile(), false);
    }
    if (GpsdPort::isGpsdName(options.name)) {
        return std::make_unique<GpsdPort>(options.name);
    }
    if (ModemPortName::isModemName(options.name)) {
        if (myEnvironment.modemPortMaker) {
            return myEnvironment.modemPortMaker(options);
        }
        return std::make_unique<NoPort>(options.name, "this program reads no modem through ModemManager: ");
    }
    if (const auto network = NetworkPortName::kindOf(options.name)) {
        switch (*network) {
        case NetworkPortName::Kind::TcpClient:
            return std::make_unique<TcpClientPort>(options.name);
        case NetworkPortName::Kind::TcpListen:
            return std::make_unique<TcpListenPort>(options.name);
        case NetworkPortName::Kind::Udp:
            return std::make_unique<UdpPort>(options.name);
        }
    }
    if (myEnvironment.portMaker && options.rate == SerialPortOptions::RATE_AUTO) {
        return std::make_unique<AutoBaudPort>(options, myEnvironment.portMaker);
    }
    if (myEnvironment.portMaker) {
        return myEnvironment.portMaker(options);
    }
    return std::make_unique<NoPort>(options.name, "no serial port support for ");
}

std::unique_ptr<SerialGPSConnection> SerialGPSConnection::getAnActiveSerialGPSConnection(
    const SerialPortOptions& options, ReceiverListener* listener, Environment environment)
{
    auto c = std::make_unique<SerialGPSConnection>(options, listener, nullptr, std::move(environment));
    c->startReading();
    return c;
}

SerialGPSConnection::SerialGPSConnection(const SerialPortOptions& options, ReceiverListener* listener,
    std::unique_ptr<GPSPort> port, Environment environment)
    : currentSPO(options), myEnvironment(std::move(environment)), myPort(port ? std::move(port) : makePort(options)),
      myDecoder(status, this)
{
    myDecoder.setListener(listener);
    myDecoder.withDeviceDates(!myPort->isRecording());
}

SerialGPSConnection::~SerialGPSConnection()
{
    close();
}

bool SerialGPSConnection::startReading()
{
    if (reader.joinable() || isStopping) {
        return status.load() != STATUS_NOK;
    }
    reader = std::thread([this] { run(); });
    return status.load() != STATUS_NOK;
}

void SerialGPSConnection::close()
{
    {
        std::lock_guard lock(myMutex);
        isStopping = true;
    }
    myWake.notify_all();
    if (myPort) {
        myPort->interrupt();
    }
    if (reader.joinable()) {
        reader.join();
    }
    // The capture ends with the connection; the class-wide switch stays for the next one.
    if (outLog != nullptr) {
        std::fclose(outLog);
        outLog = nullptr;
    }
}

bool SerialGPSConnection::pause(int ms)
{
    std::unique_lock lock(myMutex);
    return !myWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return isStopping.load(); });
}

void SerialGPSConnection::report(const std::string& message, const std::string& error) const
{
    if (myEnvironment.errorReport) {
        myEnvironment.errorReport(message, error);
    } else {
        std::cerr << message << ": " << error << '\n';
    }
}

void SerialGPSConnection::reportPort(const std::string& error)
{
    if (!error.empty() && error != myReportedPortError) {
        myReportedPortError = error;
        report("GPS port", error);
    }
}

bool SerialGPSConnection::startLog()
{
    if (outLog == nullptr) {
        outLog = std::fopen(captureFile().c_str(), "ab");
        if (outLog == nullptr) {
            hasCaptureFailed = true;
            report("GPS capture",
                captureFile().string() + ": " + std::strerror(errno) + "; nothing is captured, recording goes on");
            return false;
        }
    }
    return true;
}

void SerialGPSConnection::stopLog()
{
    if (outLog != nullptr) {
        const bool ok = std::fclose(outLog) == 0;
        outLog = nullptr;
        if (!ok) {
            report("Error stopping to log GPS data", captureFile().string() + ": " + std::strerror(errno));
        }
    }
}

void SerialGPSConnection::captureFailed()
{
    const int error = errno;
    if (outLog != nullptr) {
        std::fclose(outLog);
        outLog = nullptr;
    }
    hasCaptureFailed = true;
    report(
        "GPS capture", captureFile().string() + ": " + std::strerror(error) + "; capturing stopped, recording goes on");
}

bool SerialGPSConnection::capture(const char* b, std::size_t n)
{
    char prefix[4];
    Converters::intToHexBytes(static_cast<int>(n), prefix, 0, 4);
    return std::fwrite(prefix, 1, 4, outLog) == 4 && std::fwrite(b, 1, n, outLog) == n && std::fflush(outLog) == 0;
}

std::string SerialGPSConnection::settingInWords(bool brief) const
{
    std::lock_guard lock(myStateMutex);
    return brief ? myBriefSetting : mySetting;
}

std::string SerialGPSConnection::dataProblem() const
{
    std::lock_guard lock(myStateMutex);
    return myDataProblem;
}

bool SerialGPSConnection::noteSetting()
{
    myPort->settingInWords(myScratch, false);
    myPort->settingInWords(myBriefScratch, true);
    std::lock_guard lock(myStateMutex);
    if (myScratch == mySetting && myBriefScratch == myBriefSetting) {
        return false;
    }
    mySetting = myScratch;
    myBriefSetting = myBriefScratch;
    return true;
}

void SerialGPSConnection::noteBlock(bool read, bool heardSentence)
{
    bool changed = noteSetting();
    std::string problem; // a new one to report, said outside the lock
    {
        std::lock_guard lock(myStateMutex);
        const auto now = std::chrono::steady_clock::now();
        if (heardSentence) {
            myJunkSince.reset();
            changed = changed || !myDataProblem.empty();
            myDataProblem.clear();
        } else if (!read) {
            // silence is told by the status
        } else if (!myJunkSince) {
            myJunkSince = now;
        } else if (myDataProblem.empty() && !myPort->isSearching() &&
            now - *myJunkSince >= std::chrono::milliseconds(myTimings.notNmeaMs)) {
            std::string advice;
            myPort->junkAdviceInWords(advice);
            myDataProblem = "data from " + myPort->describe() + " is not NMEA" + (advice.empty() ? "" : ": ") + advice;
            problem = myDataProblem;
            changed = true;
        }
    }
    if (!problem.empty()) {
        report("GPS data", problem);
    }
    // The same status again, for those who show these words; not while not connected, when
    // no event at all comes of a port that never worked.
    if (changed && status.load() != STATUS_NOK) {
        myDecoder.postStatusEvent();
    }
}

void SerialGPSConnection::loopStatus(GpsStatus s)
{
    status.store(s);
    if (s != myDecoder.lastPostedStatus()) {
        myDecoder.postStatusEvent();
    }
}

void SerialGPSConnection::run()
{
    NMEAStreamBuffer buffer(BUFFMAX);
    SentenceCounter sentences(myDecoder);
    const bool chunked = myPort->deliversChunks();
    std::string error;

    // A replay is never captured again. A capture that cannot start is said; reading goes on.
    if (isLogging && !isEmulating && !chunked) {
        static_cast<void>(startLog()); // a failure was reported by startLog
    }

    while (!isStopping) {
        // Connect, and keep trying.
        ++debugCounter;
        error.clear();
        if (!myPort->open(error)) {
            reportPort(error);
            loopStatus(STATUS_NOK);
            if (!pause(myTimings.retryMs)) {
                break;
            }
            continue;
        }
        // Opened is not yet connected: the status changes when bytes arrive.
        static_cast<void>(noteSetting()); // said with the status that follows
        if (!hasDating) {
            hasDating = true;
            if (const auto day = myPort->firstDay()) {
                myDecoder.presumeFirstDay(*day);
            }
        }
        myDecoder.restart();

        bool lost = false;
        bool failed = false; // lost by a read error or the end of the data: wait before re-opening
        bool ended = false;
        bool silent = false; // no byte since the last silence was told
        bool stale = false; // silent once, on a port that is re-opened for it when the chunk is whole
        std::size_t before = buffer.held();
        // The bytes read since the last call are captured and decoded; while the stream holds,
        // they also tell that data flows.
        const auto takeRead = [&] {
            const std::size_t n = buffer.held() - before;
            if (n == 0) {
                return;
            }
            if (outLog != nullptr && !capture(buffer.data() + before, n)) {
                captureFailed();
            }
            hasDeliveredData = true;
            if (!lost) {
                // Connected, without a fix until the decoder finds one.
                myReportedPortError.clear();
                if (status.load() == STATUS_NOK) {
                    loopStatus(STATUS_GPSLOST);
                }
            }
            buffer.decode(sentences);
            before = buffer.held();
        };
        // A loss or a silence is told once every byte read before it is decoded: no fix received
        // is dropped.
        const auto finishDecoding = [&] {
            takeRead();
            myDecoder.finishStream(); // a fix held back to learn what the receiver sends is posted
        };
        const auto lose = [&] {
            finishDecoding();
            lost = true;
            loopStatus(STATUS_NOK);
        };
        // A silence shows as not connected; the next bytes connect again, and their fixes are
        // posted as what they are. Whoever speaks next may be another receiver: learnt anew.
        const auto fallSilent = [&] {
            finishDecoding();
            myDecoder.restart();
            silent = true;
            stale = stale || !myPort->outlastsSilence();
            loopStatus(STATUS_NOK);
        };
        while (!lost && !ended && !stale && !isStopping) {
            before = buffer.held();
            if (chunked) {
                std::size_t got = 0;
                const auto rs = myPort->read(buffer.space(), buffer.spaceLeft(), myTimings.silenceMs, got, error);
                if (rs == GPSPort::ReadStatus::Data) {
                    buffer.added(got);
                } else if (rs == GPSPort::ReadStatus::Failed) {
                    // The end of a looping replay is no fault; a corrupt one is said once.
                    if (!myPort->failedAtItsEnd() && error != myReportedReplayError) {
                        myReportedReplayError = error;
                        report("GPS replay", error + "; tried again");
                    }
                    lose();
                    failed = true;
                } else if (rs != GPSPort::ReadStatus::Timeout) {
                    ended = true;
                }
            } else {
                int lines = NBLINESINBUFFER;
                while (lines > 0 && buffer.spaceLeft() > 1) {
                    std::size_t got = 0;
                    const auto rs = myPort->read(buffer.space(), buffer.spaceLeft(), myTimings.silenceMs, got, error);
                    if (rs == GPSPort::ReadStatus::Data) {
                        lines -= static_cast<int>(std::count(buffer.space(), buffer.space() + got, '\n'));
                        buffer.added(got);
                        silent = false;
                    } else if (rs == GPSPort::ReadStatus::Timeout) {
                        if (!silent) {
                            fallSilent();
                        }
                    } else if (rs == GPSPort::ReadStatus::Failed) {
                        reportPort(error);
                        if (!lost) {
                            lose();
                        }
                        failed = true;
                        break;
                    } else {
                        ended = true;
                        break;
                    }
                    if (isStopping) {
                        break;
                    }
                }
            }
            const bool read = buffer.held() > before;
            const std::size_t heard = sentences.count;
            takeRead();
            error.clear();
            if (!chunked) {
                noteBlock(read, sentences.count > heard);
            }
            // A port that sends junk as fast as it is read (/dev/zero, a wrong baud rate) would
            // take a whole core: after a block that held no sentence at all, a brief pause. A
            // receiver's block always holds some, so its data are never kept waiting.
            if (!chunked && read && !lost && sentences.count == heard && !pause(myTimings.junkPauseMs)) {
                break;
            }
        }
        myPort->close(); // before any re-open: a port may refuse a second opening
        myDecoder.finishStream();
        if (ended) {
            reachedEnd = true;
        }
        if (ended || (failed && !pause(myTimings.retryMs))) {
            break;
        }
    }
    loopStatus(STATUS_NOK);
    hasFinished = true;
}

} // namespace roamtrace::gpsutils
