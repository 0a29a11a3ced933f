// roamtrace-logger: records a track from a GPS receiver (or a replayed log) without a screen.
// Exit status: 0 done, 1 the log, the capture, the port or the replay could not be used,
// 2 bad command line.

#include "roamtrace/gpsutils/settings/OffRouteAlarmKeys.h"
#include "roamtrace/gpsutils/settings/OptionsFileReader.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/receiver/ReceiverEventQueue.h"
#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"
#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"
#include "roamtrace/gpsutils/formats/GpxWaypointFile.h"
#include "roamtrace/gpsutils/model/RouteGuidance.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/receiver/GpsdPort.h"
#include "roamtrace/gpsutils/receiver/ModemPortName.h"
#include "runtime/ModemPort.h"
#include "roamtrace/gpsutils/receiver/NetworkPortName.h"
#include "runtime/SerialPort.h"
#include "runtime/SleepInhibitor.h"
#include "roamtrace/gpsutils/io/ProjectInfo.h"
#include "tools/common/OptionParser.h"
#include "tools/common/ToolRequests.h"
#include "tools/common/StandardStreamFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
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

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "Usage: roamtrace-logger [--port PORT] [--baud N|auto] [--replay FILE [--fast]] [--log FILE]\n"
    "                        [--min-distance METRES] [--fixes] [--capture] [--route FILE.gpx]\n"
    "       roamtrace-logger --help | --version\n";

constexpr const char* HELP =
    "Records a track from a GPS receiver into a track log, without a screen, until it is\n"
    "interrupted (Ctrl-C) or a --fast replay ends. Each run is a new recording appended to the log.\n"
    "\n"
    "  --port PORT             where the receiver's NMEA comes from (default: the port RoamTrace\n"
    "                          uses), one of:\n"
    "      /dev/ttyUSB0                 a serial port; /dev/rfcomm0 for a bound Bluetooth receiver\n"
    "      gpsd://localhost:2947        a receiver shared by gpsd\n"
    "      tcp://192.168.4.1:10110      a TCP server: a multiplexer, a phone app sharing its GNSS\n"
    "      tcp-listen://:10110          waits for a sender to connect (an app that pushes NMEA)\n"
    "      udp://:10110                 UDP datagrams, as a boat's multiplexer sends them\n"
    "      modem://                     the GNSS of the phone's modem through ModemManager;\n"
    "                                   modem://1 for the modem ModemManager numbers 1\n"
    "                          tcp-listen:// and udp:// without an address listen on this machine's\n"
    "                          loopback only; name one to hear the network: udp://0.0.0.0:10110 for\n"
    "                          a multiplexer's broadcasts, tcp-listen://[::]:10110 for every address\n"
    "  --baud N|auto           a serial port's rate: 4800, 9600, 19200, 38400, 57600 or 115200;\n"
    "                          auto (the default for a port RoamTrace was not given a rate) tries\n"
    "                          4800, 9600, 38400, 115200, 19200 and 57600 until checksummed\n"
    "                          sentences arrive, and says the rate found\n"
    "  --replay FILE           read a recording (NMEA text or capture file) instead of a port;\n"
    "                          - reads it from standard input, to its end, first\n"
    "  --fast                  replay at once instead of one block a second, and stop at the end\n"
    "  --log FILE              the track log to append to (default tmp.txt in the program\n"
    "                          directory); - writes its lines to standard output\n"
    "  --min-distance METRES   least distance between logged points (default 50; 0 logs every fix)\n"
    "  --fixes                 print every fix on standard output\n"
    "  --capture               append the raw data of the port to tmpGPSLog.txt in the program\n"
    "                          directory (not with --replay)\n"
    "  --route FILE.gpx        follow the GPX file's first track (else its first route, else its\n"
    "                          waypoints) and print each change of guidance on standard output:\n"
    "                          on route, off route (for 3 fixes farther than the off-route alarm\n"
    "                          distance of roamtrace.ini, default 50 m), back on route, arrived\n"
    "  -h, --help              show this text\n"
    "  --version               show the version\n"
    "\n"
    "The program directory is $ROAMTRACE_HOME, else $XDG_DATA_HOME/RoamTrace, else\n"
    "~/.local/share/RoamTrace.\n"
    "A log that is a FIFO or standard output is written only; the logger ends when its reader\n"
    "leaves. A log another RoamTrace is recording into is not written.\n"
    "Exit status: 0 done, 1 the log, the capture, the port or the replay could not be used\n"
    "(a port that never delivered data included), 2 bad command line.\n";

int usage(const std::string& problem)
{
    std::fprintf(stderr, "roamtrace-logger: %s\n%s", problem.c_str(), USAGE);
    return EXIT_USAGE;
}

int failure(const std::string& problem)
{
    std::fprintf(stderr, "roamtrace-logger: %s\n", problem.c_str());
    return EXIT_FAILED;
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
    std::optional<fs::path> route;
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

// What the logger takes from the application's settings.
struct SavedSettings {
    SerialPortOptions port;
    OffRouteAlarm::Settings alarm;
};

// The port options ("GPS=") and the off-route alarm ("OffRouteDistance=", "OffRouteInterval=",
// "OffRouteHdop=") saved by the application in roamtrace.ini, else the defaults; what is wrong
// with the file is said on stderr.
SavedSettings savedSettings(const fs::path& dir)
{
    OptionsFileReader settings(dir);
    // An unread file or line is among the warnings; its keys keep their defaults.
    static_cast<void>(settings.readFile(dir / "roamtrace.ini"));
    for (const roamtrace::gpsutils::Problem& warning : settings.warnings) {
        std::fprintf(stderr, "roamtrace-logger: %s\n", warning.text().c_str());
    }
    return { settings.values.portOptions(), OffRouteAlarmKeys().read(settings.values) };
}

// The options, each value checked as it is given.
void declareOptions(roamtrace::tools::OptionParser& options, Arguments& a)
{
    options.addValue("--port", a.port);
    options.addValue("--baud", 0, [&a](const std::string& v) {
        if (v == "auto") {
            a.baud = SerialPortOptions::RATE_AUTO;
            return std::string();
        }
        int n = 0;
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || p != v.data() + v.size() ||
            (n != 4800 && n != 9600 && n != 19200 && n != 38400 && n != 57600 && n != 115200)) {
            return std::string("--baud takes 4800, 9600, 19200, 38400, 57600, 115200 or auto");
        }
        a.baud = n;
        return std::string();
    });
    options.addValue("--replay", 0, [&a](const std::string& v) {
        a.replay = fs::path(v);
        return std::string();
    });
    options.addFlag("--fast", a.fast);
    options.addValue("--log", 0, [&a](const std::string& v) {
        a.log = fs::path(v);
        return std::string();
    });
    options.addValue("--min-distance", 0, [&a](const std::string& v) {
        double d = 0;
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
        if (ec != std::errc() || p != v.data() + v.size() || !(d >= 0.0)) {
            return std::string("--min-distance takes a number of metres, 0 or more");
        }
        a.minDistance = d;
        return std::string();
    });
    options.addFlag("--fixes", a.fixes);
    options.addFlag("--capture", a.capture);
    options.addValue("--route", 0, [&a](const std::string& v) {
        a.route = fs::path(v);
        return std::string();
    });
}

// What the options say together; false with the problem in words.
[[nodiscard]] bool checkArguments(const Arguments& a, std::string& problem)
{
    if (a.fast && !a.replay) {
        problem = "--fast needs --replay";
        return false;
    }
    if (a.capture && a.replay) {
        problem = "--capture saves what a port sends; a replay is read from a file and is not captured";
        return false;
    }
    if (a.replay && (a.port || a.baud)) {
        problem = "--replay reads a file, not a port";
        return false;
    }
    if (a.fixes && a.log && *a.log == "-") {
        problem = "--fixes and --log - would both write to standard output";
        return false;
    }
    if (a.route && ((a.log && *a.log == "-") || a.fixes)) {
        problem = "--route prints the guidance on standard output, which --fixes or --log - would share";
        return false;
    }
    if ((a.route && a.route->empty()) || (a.log && a.log->empty()) || (a.replay && a.replay->empty()) ||
        (a.port && a.port->empty())) {
        problem = "a file or port name is empty";
        return false;
    }
    if (a.port && GpsdPort::isGpsdName(*a.port) && !GpsdPort::parseName(*a.port)) {
        problem = "--port " + *a.port + ": not a gpsd address (gpsd://HOST:PORT, the port from 1 to 65535)";
        return false;
    }
    if (a.port && ModemPortName::isModemName(*a.port) && !ModemPortName::parse(*a.port)) {
        problem = "--port " + *a.port + ": not a modem (modem:// for the first one, modem://N for modem N)";
        return false;
    }
    if (const auto kind = a.port ? NetworkPortName::kindOf(*a.port) : std::nullopt) {
        if (!NetworkPortName::parse(*a.port)) {
            problem = "--port " + *a.port + ": not a network address (" + std::string(NetworkPortName::form(*kind)) +
                ", the port from 1 to 65535, an IPv6 address in brackets)";
            return false;
        }
    }
    if (a.baud && a.port &&
        (GpsdPort::isGpsdName(*a.port) || NetworkPortName::kindOf(*a.port) || ModemPortName::isModemName(*a.port))) {
        problem = "--baud sets a serial port's rate; " + *a.port + " is no serial port";
        return false;
    }
    return true;
}

const char* statusText(GpsStatus status)
{
    switch (status) {
    case SerialGPSConnection::STATUS_OK:
        return "GPS: fix";
    case SerialGPSConnection::STATUS_GPSLOST:
        return "GPS: no fix";
    default:
        return "GPS: not connected";
    }
}

// A value the receiver did not send (-1) is an empty field.
std::string known(double value, const char* format)
{
    if (value == -1.0) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A fix the recording could not date (0) has an empty date.
void printFix(const MeasuredPoint& p, bool flush)
{
    char date[16] = "";
    if (p.date != 0) {
        std::snprintf(date, sizeof date, "%06d", static_cast<int>(p.date));
    }
    std::printf("%010.3f,%.7f,%.7f,%s,%s,%s,%s\n", p.time, p.lat, p.lon, known(p.altSeaLevel, "%.2f").c_str(),
        known(p.speed, "%.3f").c_str(), known(p.heading, "%.2f").c_str(), date);
    if (flush) {
        std::fflush(stdout);
    }
}

// The route of a GPX file: its first track, else its first route, else its waypoints. False
// with the reason in error.
[[nodiscard]] bool loadRoute(const fs::path& file, RouteGuidance& guidance, std::string& error)
{
    const Result<std::vector<GpxWaypointFile::Choice>> scanned = GpxWaypointFile::scan(file);
    if (!scanned) {
        error = scanned.problem().text();
        return false;
    }
    const std::vector<GpxWaypointFile::Choice>& choices = *scanned;
    if (choices.empty()) {
        error = file.string() + ": no track, route or waypoint to follow";
        return false;
    }
    const auto first = [&choices](GpxWaypointFile::Source source) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i].source == source) {
                return i;
            }
        }
        return choices.size();
    };
    std::size_t pick = first(GpxWaypointFile::Source::Track);
    if (pick == choices.size()) {
        pick = first(GpxWaypointFile::Source::Route);
    }
    if (pick == choices.size()) {
        pick = 0;
    }
    TrackRecord tr;
    if (const Result<void> loaded = GpxWaypointFile::load(file, pick, tr); !loaded) {
        error = loaded.problem().text();
        return false;
    }
    guidance.line().clear();
    for (std::size_t i = 0; i < tr.size(); ++i) {
        const GeoPoint& p = tr.pointAt(i);
        guidance.line().append(p.lat, p.lon, p.altSeaLevel == -1.0 ? RouteLine::NOALTITUDE : p.altSeaLevel);
    }
    guidance.line().finish();
    guidance.restart();
    if (guidance.line().size() < 2) {
        error = file.string() + ": " + choices[pick].label() + " has fewer than two points to follow";
        return false;
    }
    if (choices.size() > 1) {
        std::fprintf(stderr, "roamtrace-logger: %s: following %s, the first of %zu\n", file.string().c_str(),
            choices[pick].label().c_str(), choices.size());
    }
    return true;
}

// "3.45 km to go, climb 120 m, descent 80 m"
std::string toGo(const RouteGuidance::Guidance& g)
{
    char text[128];
    int n = std::snprintf(text, sizeof text, "%.2f km to go", g.toGo / 1000.0);
    if (!std::isnan(g.climbToGo) && n > 0 && n < static_cast<int>(sizeof text)) {
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", climb %.0f m, descent %.0f m",
            g.climbToGo, g.descentToGo);
    }
    return text;
}

// One line per change of guidance.
void printGuidance(const RouteGuidance::Guidance& g, bool flush)
{
    switch (g.change) {
    case RouteGuidance::Change::None:
        return;
    case RouteGuidance::Change::OnRoute:
        std::printf("on route: %s\n", toGo(g).c_str());
        break;
    case RouteGuidance::Change::OffRoute:
        std::printf("off route by %.0f m: back %03.0f°\n", g.offRoute, std::fmod(std::round(g.bearingBack), 360.0));
        break;
    case RouteGuidance::Change::BackOnRoute:
        std::printf("back on route: %s\n", toGo(g).c_str());
        break;
    case RouteGuidance::Change::Arrived:
        std::printf("arrived\n");
        break;
    }
    if (flush) {
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Arguments a;
    roamtrace::tools::OptionParser commandLine;
    declareOptions(commandLine, a);
    if (const auto done =
            roamtrace::tools::ToolRequests::answer(commandLine.parse(argc, argv), "roamtrace-logger", USAGE, HELP)) {
        return *done;
    }
    if (!commandLine.positionals().empty()) {
        return usage("unexpected argument " + commandLine.positionals().front());
    }
    if (std::string problem; !checkArguments(a, problem)) {
        return usage(problem);
    }

    const fs::path dir = programDirectory();
    std::error_code ec;
    if (!a.log || a.capture) {
        fs::create_directories(dir, ec);
    }
    const bool toStdout = a.log && *a.log == "-";
    const fs::path logPath = toStdout ? fs::path(PositionTracer::STANDARD_OUTPUT) : a.log ? *a.log : dir / "tmp.txt";
    const std::string logName = toStdout ? "standard output" : logPath.string();
    // A FIFO is not opened here: that would wait for its reader, which the tracer says it does.
    struct stat logInfo { };
    if (!toStdout && !(::stat(logPath.c_str(), &logInfo) == 0 && S_ISFIFO(logInfo.st_mode))) {
        const int probe = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
        if (probe < 0) {
            return failure("cannot open the log " + logName + " for appending: " + std::strerror(errno));
        }
        ::close(probe);
    }
    roamtrace::tools::StandardStreamFile replayInput;
    const std::string replayName = a.replay && *a.replay == "-" ? "standard input" : a.replay ? a.replay->string() : "";
    if (a.replay && *a.replay == "-") {
        if (const Result<void> taken = replayInput.takeStandardInput(); !taken) {
            return failure(taken.problem().text());
        }
        a.replay = replayInput.path();
    } else if (a.replay) {
        std::FILE* f = std::fopen(a.replay->c_str(), "rb");
        if (f == nullptr) {
            return failure("cannot read the replay file " + a.replay->string() + ": " + std::strerror(errno));
        }
        std::fclose(f);
    }
    if (a.replay) {
        // A file that holds no receiver data is refused now, rather than retried for ever.
        const StreamKindDetector::Result kind = StreamKindDetector::detectFile(*a.replay);
        if (kind.kind != StreamKindDetector::Kind::NMEA && kind.kind != StreamKindDetector::Kind::Capture) {
            const std::string why = kind.kind == StreamKindDetector::Kind::Unknown
                ? kind.reason
                : "it is " + std::string(StreamKindDetector::describe(kind.kind));
            return failure(
                "cannot replay " + a.replay->string() + ": not an NMEA recording nor a capture file: " + why);
        }
        // A track log with a receiver's sentences appended: its points are no receiver data.
        if (kind.kind == StreamKindDetector::Kind::NMEA) { // a capture holds nothing else
            const Result<LineRanges> logLines = TrackLogReader::findLogLines(*a.replay);
            if (!logLines) {
                std::fprintf(stderr, "roamtrace-logger: cannot look for track log lines in %s: %s\n",
                    replayName.c_str(), logLines.problem().text().c_str());
            } else if (!logLines->empty()) {
                std::fprintf(stderr,
                    "roamtrace-logger: %s: %s left out: track log lines, which a replay of NMEA does not hold\n",
                    replayName.c_str(), logLines->describe().c_str());
            }
        }
    }

    RouteGuidance guidance;
    if (a.route) {
        if (std::string error; !loadRoute(*a.route, guidance, error)) {
            return failure("cannot follow the route: " + error);
        }
    }

    const SavedSettings saved = savedSettings(dir);
    guidance.alarm().apply(saved.alarm);
    SerialPortOptions options = saved.port;
    if (a.port) {
        options.name = *a.port;
    }
    if (a.baud) {
        options.rate = *a.baud;
    }
    // ModemManager is reached through Qt's D-Bus, which needs an application object (no event
    // loop of this thread: the reading thread runs its own); no other port needs one.
    int qtArgc = 1;
    std::optional<QCoreApplication> qt;
    if (!a.replay && ModemPortName::isModemName(options.name)) {
        qt.emplace(qtArgc, argv);
    }
    SerialGPSConnection::isLogging = a.capture;
    SerialGPSConnection::Environment environment;
    environment.portMaker = ivu::SerialPort::maker();
    environment.modemPortMaker = ivu::ModemPort::maker();
    environment.programDirectory = dir;
    environment.errorReport = [](const std::string& message, const std::string& error) {
        std::fprintf(stderr, "roamtrace-logger: %s: %s\n", message.c_str(), error.c_str());
    };

    // Past a file size limit a write fails with EFBIG (reported like a full disk) instead of
    // the process being killed mid-line; a pipe whose reader left fails with EPIPE, which ends
    // the run with words instead of a silent death.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The reading thread hands every event to this thread, which alone runs the tracer. The
    // bound keeps a fast replay from running ahead of the log; a fast replay hands its events
    // over in batches, as a thread switch per event would cost more than the event.
    ReceiverEventQueue queue(1024, a.fast ? 256 : 1);
    SerialGPSConnection gps(
        options, &queue, a.replay ? std::make_unique<ReplayFilePort>(*a.replay, a.fast) : nullptr, environment);
    PositionTracer tracer(&gps, PositionTracer::STATUS_OFF, logPath);
    tracer.setMinDistance(a.minDistance);
    tracer.setGapSeconds(PositionTracer::DEFAULTGAP);
    tracer.setSyncEachPoint(!a.fast);
    // A full disk says so once per episode, not once per fix, and again when writing resumes.
    bool writeFailed = false;
    bool failing = false;
    bool readerGone = false;
    bool started = false; // a log that fails before the recording starts ends the run
    tracer.setLogListener([&](const PositionTracer::LogReport& r) {
        if (r.kind == PositionTracer::LogReport::Kind::LogBusy) {
            std::fprintf(stderr, "roamtrace-logger: %s\n", r.reason.c_str());
        } else if (r.kind == PositionTracer::LogReport::Kind::WaitingForReader) {
            std::fprintf(
                stderr, "roamtrace-logger: the log %s: %s (Ctrl-C ends the wait)\n", logName.c_str(), r.reason.c_str());
        } else if (r.kind == PositionTracer::LogReport::Kind::WriteFailed && tracer.isLogReaderGone()) {
            readerGone = true; // said once, below
        } else if (r.kind == PositionTracer::LogReport::Kind::WriteFailed) {
            writeFailed = true;
            if (!failing) {
                std::fprintf(stderr, "roamtrace-logger: the log %s: %s%s\n", r.file.c_str(), r.reason.c_str(),
                    started ? " (later points are still tried)" : "");
            }
            failing = true;
        } else if (r.kind == PositionTracer::LogReport::Kind::WriteResumed) {
            failing = false;
            std::fprintf(stderr, "roamtrace-logger: the log %s is written again\n", r.file.c_str());
        } else {
            std::fprintf(stderr, "roamtrace-logger: the log %s: %s\n", r.file.c_str(), r.reason.c_str());
        }
    });
    if (!tracer.setStatus(PositionTracer::STATUS_RECORDING)) { // each run is a new recording in the log
        return EXIT_FAILED; // reported
    }
    started = true;
    // Held until the end of the run: a device that suspends would end the recording.
    ivu::SleepInhibitor awake;
    if (!awake.acquire()) {
        QString problem = awake.problem();
        problem[0] = problem[0].toLower();
        std::fprintf(stderr, "roamtrace-logger: %s\n", problem.toLocal8Bit().constData());
    }
    gps.startReading();

    GpsStatus shownStatus = SerialGPSConnection::STATUS_NOK;
    std::string shownSource; // the source's setting and sentences as last said
    ReceiverEvent ev;
    auto handle = [&](const ReceiverEvent& e) {
        const bool changed = e.type == ReceiverEvent::STATUSCHANGED && e.status != shownStatus;
        if (changed) {
            shownStatus = e.status;
            std::fprintf(stderr, "%s\n", statusText(e.status));
        }
        // A live source in words, when its setting or its sentences change, and with each status.
        if (!a.replay && e.type == ReceiverEvent::STATUSCHANGED && e.status != SerialGPSConnection::STATUS_NOK) {
            SatelliteTable satellites;
            gps.decoder().copySatellites(satellites);
            const std::string setting = gps.settingInWords();
            const std::string source = options.name + (setting.empty() ? "" : ", " + setting) +
                (satellites.sentences == 0 ? "" : "; sends " + NMEADecoder::describeSentences(satellites.sentences));
            if (changed || source != shownSource) {
                shownSource = source;
                std::fprintf(stderr, "GPS source: %s; %d satellites in view, %d used\n", source.c_str(),
                    satellites.inView(), std::max(satellites.satellitesUsed, 0));
            }
        }
        tracer.onEvent(e);
        if (a.fixes && e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK) {
            printFix(e.point, !a.fast);
            readerGone = readerGone || std::ferror(stdout) != 0;
        }
        if (a.route && e.type == ReceiverEvent::NEWPOINT && e.status == SerialGPSConnection::STATUS_OK) {
            printGuidance(guidance.update(e.point), !a.fast);
            readerGone = readerGone || std::ferror(stdout) != 0;
        }
    };
    // A fast replay checks often for its end; a live receiver only for signals.
    const int waitMs = a.fast ? 5 : 200;
    // Events are taken in batches, each with its own copy, in order.
    std::vector<ReceiverEvent> batch;
    while (stopRequested == 0) {
        // A reader that left is noticed between points too, within the wait.
        if (readerGone || tracer.isLogReaderGone()) {
            readerGone = true;
            break;
        }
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
    readerGone = readerGone || tracer.isLogReaderGone();
    if (readerGone) {
        static_cast<void>(tracer.close()); // the failure that follows says it
        return failure(
            "the reader of " + std::string(a.fixes ? "standard output" : logName) + " has gone; the recording ends");
    }
    std::fflush(stdout);
    if (!tracer.close() || writeFailed) {
        return failure("the log " + logName + " could not be written completely");
    }
    if (gps.captureHasFailed()) {
        return failure("the raw capture " + gps.captureFile().string() + " is not complete");
    }
    if (!a.replay && !gps.hasDelivered()) {
        return failure("no data came from the port " + options.name);
    }
    return EXIT_DONE;
}
