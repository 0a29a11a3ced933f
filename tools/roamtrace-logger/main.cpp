// roamtrace-logger: records a track from a GPS receiver (or a replayed log) without a screen.

#include "roamtrace/gpsutils/OptionsFileReader.h"
#include "roamtrace/gpsutils/PositionTracer.h"
#include "roamtrace/gpsutils/ReceiverEvent.h"
#include "roamtrace/gpsutils/ReceiverEventQueue.h"
#include "roamtrace/gpsutils/ReplayFilePort.h"
#include "roamtrace/gpsutils/SerialGPSConnection.h"
#include "runtime/SerialPort.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace roamtrace::gpsutils;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

constexpr const char* USAGE =
    "usage: roamtrace-logger [--port DEVICE] [--baud N] [--replay FILE [--fast]] [--log FILE]\n"
    "                        [--min-distance METRES] [--fixes] [--capture]\n";

int usage(const std::string& problem)
{
    std::fprintf(stderr, "roamtrace-logger: %s\n%s", problem.c_str(), USAGE);
    return 1;
}

struct Arguments {
    std::optional<std::string> port;
    std::optional<int> baud;
    std::optional<fs::path> replay;
    bool fast = false;
    std::optional<fs::path> log;
    double minDistance = 50.0; // the application's default, metres
    bool fixes = false;
    bool capture = false;
};

// The program directory: ROAMTRACE_HOME, else $XDG_DATA_HOME/RoamTrace, else
// ~/.local/share/RoamTrace, as for the application.
fs::path programDirectory()
{
    if (const char* h = std::getenv("ROAMTRACE_HOME"); h != nullptr && *h != '\0') {
        return h;
    }
    if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x != '\0') {
        return fs::path(x) / "RoamTrace";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".local" / "share" / "RoamTrace";
}

// The port options saved by the application ("GPS=" in roamtrace.ini), else the defaults;
// what is wrong with the file is said on stderr.
SerialPortOptions savedPortOptions(const fs::path& dir)
{
    OptionsFileReader settings(dir);
    settings.readFile(dir / "roamtrace.ini");
    for (const std::string& warning : settings.warnings) {
        std::fprintf(stderr, "roamtrace-logger: %s\n", warning.c_str());
    }
    return settings.values.portOptions();
}

bool parseArguments(int argc, char** argv, Arguments& a, std::string& problem)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view& out) {
            if (i + 1 >= argc) {
                problem = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string_view v;
        if (arg == "--port") {
            if (!value(v)) return false;
            a.port = std::string(v);
        } else if (arg == "--baud") {
            if (!value(v)) return false;
            int n = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || p != v.data() + v.size()
                || (n != 4800 && n != 9600 && n != 19200 && n != 38400 && n != 57600 && n != 115200)) {
                problem = "--baud takes 4800, 9600, 19200, 38400, 57600 or 115200";
                return false;
            }
            a.baud = n;
        } else if (arg == "--replay") {
            if (!value(v)) return false;
            a.replay = fs::path(v);
        } else if (arg == "--fast") {
            a.fast = true;
        } else if (arg == "--log") {
            if (!value(v)) return false;
            a.log = fs::path(v);
        } else if (arg == "--min-distance") {
            if (!value(v)) return false;
            double d = 0;
            const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
            if (ec != std::errc() || p != v.data() + v.size() || !(d >= 0.0)) {
                problem = "--min-distance takes a number of metres, 0 or more";
                return false;
            }
            a.minDistance = d;
        } else if (arg == "--fixes") {
            a.fixes = true;
        } else if (arg == "--capture") {
            a.capture = true;
        } else {
            problem = "unknown argument " + std::string(arg);
            return false;
        }
    }
    if (a.fast && !a.replay) {
        problem = "--fast needs --replay";
        return false;
    }
    if (a.replay && (a.port || a.baud)) {
        problem = "--replay reads a file, not a port";
        return false;
    }
    return true;
}

const char* statusText(int status)
{
    switch (status) {
    case SerialGPSConnection::STATUS_OK: return "GPS: fix";
    case SerialGPSConnection::STATUS_GPSLOST: return "GPS: no fix";
    default: return "GPS: not connected";
    }
}

void printFix(const MeasuredPoint& p, bool flush)
{
    std::printf("%010.3f,%.7f,%.7f,%.2f,%.3f,%.2f,%06d\n", p.time, p.lat, p.lon, p.altSeaLevel, p.speed,
                p.heading, static_cast<int>(p.date));
    if (flush) {
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Arguments a;
    std::string problem;
    if (!parseArguments(argc, argv, a, problem)) {
        return usage(problem);
    }

    const fs::path dir = programDirectory();
    std::error_code ec;
    if (!a.log || a.capture) {
        fs::create_directories(dir, ec);
    }
    const fs::path logPath = a.log ? *a.log : dir / "tmp.txt";
    const int probe = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (probe < 0) {
        std::fprintf(stderr, "roamtrace-logger: cannot open the log %s for appending: %s\n", logPath.c_str(),
                     std::strerror(errno));
        return 2;
    }
    ::close(probe);
    if (a.replay) {
        std::FILE* f = std::fopen(a.replay->c_str(), "rb");
        if (f == nullptr) {
            std::fprintf(stderr, "roamtrace-logger: cannot read the replay file %s: %s\n", a.replay->c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::fclose(f);
    }

    SerialPortOptions options = savedPortOptions(dir);
    if (a.port) {
        options.name = *a.port;
    }
    if (a.baud) {
        options.rate = *a.baud;
    }
    SerialGPSConnection::setProgramDirectory(dir);
    SerialGPSConnection::isLogging = a.capture && !a.replay;
    ivu::SerialPort::install();

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The reading thread hands every event to this thread, which alone runs the tracer. The
    // bound keeps a fast replay from running ahead of the log; a fast replay hands its events
    // over in batches, as a thread switch per event would cost more than the event.
    ReceiverEventQueue queue(1024, a.fast ? 256 : 1);
    SerialGPSConnection gps(options, &queue,
                            a.replay ? std::make_unique<ReplayFilePort>(*a.replay, a.fast) : nullptr);
    PositionTracer tracer(&gps, PositionTracer::STATUS_OFF, logPath);
    tracer.minDistance = a.minDistance;
    tracer.setSyncEachPoint(!a.fast);
    tracer.setStatus(PositionTracer::STATUS_RECORDING); // each run is a new recording in the log
    gps.startReading();

    int shownStatus = SerialGPSConnection::STATUS_NOK;
    ReceiverEvent ev;
    auto handle = [&](const ReceiverEvent& e) {
        if (e.type == ReceiverEvent::STATUSCHANGED && e.status != shownStatus) {
            shownStatus = e.status;
            std::fprintf(stderr, "%s\n", statusText(e.status));
        }
        tracer.onEvent(e);
        if (a.fixes && e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK) {
            printFix(e.point, !a.fast);
        }
    };
    // A fast replay checks often for its end; a live receiver only for signals.
    const int waitMs = a.fast ? 5 : 200;
    // Events are taken in batches, each with its own copy, in order.
    std::vector<ReceiverEvent> batch;
    while (stopRequested == 0) {
        if (const std::size_t n = queue.popAll(batch, waitMs); n > 0) {
            for (std::size_t i = 0; i < n; ++i) {
                handle(batch[i]);
            }
        } else if (gps.isFinished()) {
            while (queue.pop(ev, 0)) {
                handle(ev);
            }
            break;
        }
    }
    queue.shutdown(); // frees a reading thread waiting on a full queue
    gps.close();
    std::fflush(stdout);
    if (!tracer.close()) {
        std::fprintf(stderr, "roamtrace-logger: the log %s could not be written completely: %s\n", logPath.c_str(),
                     std::strerror(errno));
        return 2;
    }
    return 0;
}
