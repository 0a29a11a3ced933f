// roamtrace-convert: converts a track log, or a receiver's NMEA recording, to GPX, KML or a
// track log. Exit status: 0 done, 1 input or output failed, 2 bad command line, 3 output
// exists (without --force).

#include "roamtrace/gpsutils/ProjectInfo.h"
#include "roamtrace/gpsutils/TrackConverter.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using roamtrace::gpsutils::TrackConverter;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_EXISTS = 3;

constexpr std::uintmax_t PROGRESS_MIN_BYTES = 4u << 20; // smaller inputs convert too fast to watch

constexpr std::string_view USAGE =
    "Usage: roamtrace-convert [--format gpx|kml|csv] [--color altitude|time|speed] [--single-track]\n"
    "                         [--min-distance METRES] [--force] [--strict] INPUT OUTPUT\n";

constexpr std::string_view HELP =
    "Converts a track log, or an NMEA recording (plain text or capture file), to GPX, KML or a\n"
    "track log (CSV).\n"
    "\n"
    "  --format gpx|kml|csv    output format; by default OUTPUT's extension (.gpx, .kml, .csv, .txt)\n"
    "  --color altitude|time|speed\n"
    "                          the quantity that colours a KML track (default altitude)\n"
    "  --single-track          convert the log as one track instead of its separate recordings\n"
    "  --min-distance METRES   NMEA input: least distance between recorded points (default 0)\n"
    "  --force                 replace OUTPUT when it exists\n"
    "  --strict                refuse a log with a line that cannot be read (by default such\n"
    "                          lines are skipped and named on the error output)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 1 reading or writing failed, 2 bad command line, 3 OUTPUT exists.\n";

int usageError(const std::string& what)
{
    std::cerr << "roamtrace-convert: " << what << "\n" << USAGE;
    return EXIT_USAGE;
}

// Percentages on one terminal line, redrawn only when they change.
class ProgressLine {
public:
    void show(TrackConverter::Stage stage, double fraction)
    {
        const int percent = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
        if (stage == myStage && percent == myPercent)
            return;
        myStage = stage;
        myPercent = percent;
        std::fprintf(stderr, "\r%s %3d%%", stage == TrackConverter::Stage::Reading ? "Reading..." : "Writing...",
                     percent);
        std::fflush(stderr);
        isShown = true;
    }
    void end()
    {
        if (isShown)
            std::fputs("\n", stderr);
    }

private:
    TrackConverter::Stage myStage = TrackConverter::Stage::Reading;
    int myPercent = -1;
    bool isShown = false;
};

} // namespace

int main(int argc, char** argv)
{
    TrackConverter converter;
    std::optional<TrackConverter::Format> format;
    std::vector<std::string> files;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> value;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            value = arg.substr(arg.find('=') + 1);
            arg.erase(arg.find('='));
        }
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < argc)
                return std::string(argv[++i]);
            return std::nullopt;
        };

        if (arg == "--help" || arg == "-h") {
            std::cout << USAGE << "\n" << HELP;
            return EXIT_DONE;
        }
        if (arg == "--version") {
            std::cout << "roamtrace-convert (" << roamtrace::gpsutils::ProjectInfo::NAME << ") "
                      << roamtrace::gpsutils::ProjectInfo::ADDRESS << "\n";
            return EXIT_DONE;
        }
        if (arg == "--format") {
            const auto v = takeValue();
            if (v == "gpx")
                format = TrackConverter::Format::GPX;
            else if (v == "kml")
                format = TrackConverter::Format::KML;
            else if (v == "csv")
                format = TrackConverter::Format::CSV;
            else
                return usageError("--format takes gpx, kml or csv");
        } else if (arg == "--color") {
            const auto v = takeValue();
            if (v == "altitude")
                converter.colourData = TrackConverter::ColourData::Altitude;
            else if (v == "time")
                converter.colourData = TrackConverter::ColourData::Time;
            else if (v == "speed")
                converter.colourData = TrackConverter::ColourData::Speed;
            else
                return usageError("--color takes altitude, time or speed");
        } else if (arg == "--min-distance") {
            const auto v = takeValue();
            double metres = -1;
            if (v) {
                const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), metres);
                if (ec != std::errc() || end != v->data() + v->size())
                    metres = -1;
            }
            if (!(metres >= 0) || !std::isfinite(metres))
                return usageError("--min-distance takes a number of metres, 0 or more");
            converter.minDistance = metres;
        } else if (arg == "--single-track" && !value) {
            converter.singleTrack = true;
        } else if (arg == "--force" && !value) {
            converter.overwrite = true;
        } else if (arg == "--strict" && !value) {
            converter.strict = true;
        } else if (arg == "--") {
            for (++i; i < argc; ++i)
                files.emplace_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + std::string(argv[i]));
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2)
        return usageError(files.size() < 2 ? "INPUT and OUTPUT are needed" : "too many file names");
    converter.inputFile = files[0];
    converter.outputFile = files[1];
    if (!format)
        format = TrackConverter::formatOfExtension(converter.outputFile);
    if (!format)
        return usageError("cannot tell the format from the name " + files[1] + "; give --format");
    converter.format = *format;

    ProgressLine line;
    std::error_code ec;
    const auto inputSize = std::filesystem::file_size(converter.inputFile, ec);
    if (!ec && inputSize > PROGRESS_MIN_BYTES && ::isatty(STDERR_FILENO) == 1)
        converter.progress = [&line](TrackConverter::Stage stage, double f) { line.show(stage, f); };

    // Past a file size limit (ulimit -f) a write fails with EFBIG instead of killing the
    // program, so that the temporary file is removed and the failure is told.
    std::signal(SIGXFSZ, SIG_IGN);
    const TrackConverter::Outcome outcome = converter.convert();
    line.end();
    switch (outcome) {
    case TrackConverter::Outcome::Done:
        if (converter.skippedCount() > 0)
            std::cerr << "roamtrace-convert: " << converter.message() << "\n";
        return EXIT_DONE;
    case TrackConverter::Outcome::OutputExists:
        std::cerr << "roamtrace-convert: " << converter.message() << "; use --force to replace it\n";
        return EXIT_EXISTS;
    case TrackConverter::Outcome::BadOption:
        return usageError(converter.message());
    default:
        std::cerr << "roamtrace-convert: " << converter.message() << "\n";
        return EXIT_FAILED;
    }
}
