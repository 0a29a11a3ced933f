// roamtrace-convert: converts a track log, or a receiver's NMEA recording, to GPX (1.0 or 1.1),
// KML or a track log. Exit status: 0 done, 1 input or output failed, 2 bad command line, 3 output
// exists (without --force).

#include "roamtrace/gpsutils/io/ProjectInfo.h"
#include "roamtrace/gpsutils/convert/TrackConverter.h"
#include "TrackReport.h"
#include "tools/common/OptionParser.h"
#include "tools/common/ToolRequests.h"
#include "tools/common/StandardStreamFile.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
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

// printStatistics and writeProfile return 0 and 1 as plain numbers, which main passes on as the
// exit status, so the first two values here must stay as they are.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_EXISTS = 3;

// 4 << 20 is 4,194,304 bytes. The test in main is strictly greater, so an input of exactly that
// size still shows no progress.
constexpr std::uintmax_t PROGRESS_MIN_BYTES = 4u << 20; // smaller inputs convert too fast to watch

// An option added in declareOptions has to be added here and in HELP by hand; nothing ties the
// three together.
constexpr std::string_view USAGE =
    "Usage: roamtrace-convert [--format gpx|gpx11|kml|csv] [--color altitude|time|speed] [--single-track]\n"
    "                         [--units metric|nautical|imperial] [--min-distance METRES] [--date YYYY-MM-DD] [--force] "
    "[--strict] INPUT OUTPUT\n"
    "       roamtrace-convert --stats [--json] [--units metric|nautical|imperial] INPUT\n"
    "       roamtrace-convert --profile IMAGE [--by-time] [--size WIDTHxHEIGHT] [--units ...] [--force] INPUT\n"
    "       roamtrace-convert --help | --version\n";

constexpr std::string_view HELP =
    "Converts a track log, a GPX file, or an NMEA recording (plain text or capture file), to GPX,\n"
    "KML or a track log (CSV). INPUT - reads standard input; OUTPUT - writes standard output\n"
    "(give --format).\n"
    "\n"
    "  --format gpx|gpx11|kml|csv\n"
    "                          output format; by default OUTPUT's extension (.gpx, .kml, .csv,\n"
    "                          .txt), where .gpx is GPX 1.0. gpx is GPX 1.0, every point named;\n"
    "                          gpx11 is GPX 1.1 for desktop programs: no point names, speed (m/s)\n"
    "                          and course in Garmin's TrackPointExtension v2\n"
    "  --color altitude|time|speed\n"
    "                          the quantity that colours a KML track (default altitude)\n"
    "  --units metric|nautical|imperial\n"
    "                          the units of --stats, --profile and a KML legend: km, km/h and m\n"
    "                          (default), nautical miles, knots and m, or miles, mph and feet;\n"
    "                          --json stays in metres, seconds and km/h\n"
    "  --single-track          convert the log as one track instead of its separate recordings\n"
    "  --min-distance METRES   NMEA input: least distance between recorded points (default 0)\n"
    "  --date YYYY-MM-DD       NMEA input that gives no date (GGA alone): the day of its first\n"
    "                          fix (UTC); a recording's own dates always win. Without it, such a\n"
    "                          recording's points have no time\n"
    "  --force                 replace OUTPUT (or the --profile IMAGE) when it exists\n"
    "  --stats                 print INPUT's statistics per track and in all: times, distance,\n"
    "                          speeds, altitudes, climb and descent (--json: as JSON)\n"
    "  --profile IMAGE         draw INPUT's altitude and speed against distance (--by-time:\n"
    "                          against time) into IMAGE, .svg or .png (--size, default 800x600)\n"
    "  --strict                refuse a log with a line that cannot be read (by default such\n"
    "                          lines are skipped and named on the error output)\n"
    "  -h, --help              show this text\n"
    "  --version               show the version\n"
    "\n"
    "Exit status: 0 done, 1 reading or writing failed, 2 bad command line, 3 OUTPUT (or IMAGE) exists.\n";

// Returns the status so that main can complain and leave in one statement.
int usageError(const std::string& what)
{
    std::cerr << "roamtrace-convert: " << what << "\n" << USAGE;
    return EXIT_USAGE;
}

int failure(const std::string& what)
{
    std::cerr << "roamtrace-convert: " << what << "\n";
    return EXIT_FAILED;
}

// A message about a temporary file standing for a standard stream names the stream.
std::string named(std::string text, const roamtrace::tools::StandardStreamFile& stream, const char* name)
{
    // An empty path must leave here: find would match it at every position, and the loop below
    // would insert the name without end.
    const std::string path = stream.path().string();
    if (path.empty())
        return text;
    // Replaces each occurrence, so "/tmp/x: bad line" becomes "standard input: bad line". The
    // search resumes at the start of the inserted name, so the name must not itself contain the
    // path.
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), name);
    return text;
}

// A calendar day written YYYY-MM-DD; absent when it is no real day.
std::optional<std::chrono::sys_days> dayOf(const std::string& text)
{
    // The length and the two dashes fix the layout. The trailing %c has to stay unfilled:
    // "2024-01-5x" passes the layout test but gives four conversions instead of three, and is
    // refused.
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    char extra = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &y, &m, &d, &extra) != 3)
        return std::nullopt;
    // Building the date checks nothing; ok() does, leap years included. 2024-02-29 passes, while
    // 2023-02-29 and 2024-02-30 do not.
    const std::chrono::year_month_day ymd{ std::chrono::year(y), std::chrono::month(m), std::chrono::day(d) };
    if (!ymd.ok())
        return std::nullopt;
    // Turns the calendar fields into a count of days since 1970-01-01, so 1970-01-02 becomes 1.
    return std::chrono::sys_days(ymd);
}

// Percentages on one terminal line, redrawn only when they change.
class ProgressLine {
public:
    // Called for each progress report of the converter, which may be far more often than the
    // figure changes.
    void show(TrackConverter::Stage stage, double fraction)
    {
        // The fraction is clamped before rounding, so 1.2 shows as 100. 0.424 gives 42, and 0.996
        // already gives 100, so 100% can appear shortly before a stage is over.
        const int percent = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
        if (stage == myStage && percent == myPercent)
            return;
        myStage = stage;
        myPercent = percent;
        // The carriage return goes back to the start of the line without a new one. Both stage
        // words are ten characters long and the number is padded to three, so each drawing fully
        // covers the last.
        std::fprintf(
            stderr, "\r%s %3d%%", stage == TrackConverter::Stage::Reading ? "Reading..." : "Writing...", percent);
        std::fflush(stderr);
        isShown = true;
    }
    // Closes the progress line so that the next message starts on a line of its own; without a
    // drawn line it prints nothing. The flag is not reset, so a second call would print a second
    // newline.
    void end()
    {
        if (isShown)
            std::fputs("\n", stderr);
    }

private:
    TrackConverter::Stage myStage = TrackConverter::Stage::Reading;
    // No percentage equals -1, so the first call to show() draws even at 0% of reading.
    int myPercent = -1;
    bool isShown = false;
};

// What the command line asks for beside the converter's own settings.
struct Arguments {
    // Stays absent until --format is given; main then fills it from the extension of OUTPUT where
    // it can.
    std::optional<TrackConverter::Format> format;
    bool stats = false;
    bool json = false;
    // Having a value is what selects the profile run.
    std::optional<std::string> profile;
    bool byTime = false;
    // main compares width and height with 800 and 600 to notice a --size without --profile, and
    // HELP names the same default, so a change here has to be made in those places too.
    int width = 800; // of the profile image, pixels
    int height = 600;
};

// The options, one statement each, a value checked as it is given; the converter's settings go
// straight into it.
void declareOptions(roamtrace::tools::OptionParser& options, Arguments& a, TrackConverter& converter)
{
    // Each handler returns its complaint, or an empty string once the value is stored. The
    // handlers hold references to the arguments and the converter, so both must still exist when
    // the options are parsed.
    options.addValue("--format", 0, [&a](const std::string& v) {
        if (v == "gpx")
            a.format = TrackConverter::Format::GPX;
        else if (v == "gpx11")
            a.format = TrackConverter::Format::GPX11;
        else if (v == "kml")
            a.format = TrackConverter::Format::KML;
        else if (v == "csv")
            a.format = TrackConverter::Format::CSV;
        else
            return std::string("--format takes gpx, gpx11, kml or csv");
        return std::string();
    });
    options.addValue("--color", 0, [&converter](const std::string& v) {
        if (v == "altitude")
            converter.colourData = TrackConverter::ColourData::Altitude;
        else if (v == "time")
            converter.colourData = TrackConverter::ColourData::Time;
        else if (v == "speed")
            converter.colourData = TrackConverter::ColourData::Speed;
        else
            return std::string("--color takes altitude, time or speed");
        return std::string();
    });
    options.addValue("--units", 0, [&converter](const std::string& v) {
        // The unit system is kept as its index; the reports turn it back into a system with
        // UnitSystem::of.
        const std::optional<int> units = roamtrace::gpsutils::UnitSystem::indexOf(v);
        if (!units)
            return std::string("--units takes metric, nautical or imperial");
        converter.units = *units;
        return std::string();
    });
    options.addValue("--min-distance", 0, [&converter](const std::string& v) {
        double metres = -1;
        // The whole text must be used up, so "5m" is refused where the number stops. from_chars
        // also accepts "nan" and "inf": the negated comparison catches the first, since NaN
        // compares false with everything, and isfinite catches the second.
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), metres);
        if (ec != std::errc() || end != v.data() + v.size() || !(metres >= 0) || !std::isfinite(metres))
            return std::string("--min-distance takes a number of metres, 0 or more");
        converter.minDistance = metres;
        return std::string();
    });
    options.addValue("--date", 0, [&converter](const std::string& v) {
        const auto day = dayOf(v);
        if (!day)
            return std::string("--date takes a day as YYYY-MM-DD");
        converter.recordingDay = day;
        return std::string();
    });
    // Flags are bound to the variables themselves and need no handler. --force sets the
    // converter's overwrite, which main also consults before a profile image is replaced.
    options.addFlag("--single-track", converter.singleTrack);
    options.addFlag("--force", converter.overwrite);
    options.addFlag("--strict", converter.strict);
    options.addFlag("--stats", a.stats);
    options.addFlag("--json", a.json);
    options.addFlag("--by-time", a.byTime);
    options.addValue("--profile", 0, [&a](const std::string& v) {
        // Refused here because main looks only at whether a name is present, not at what it holds.
        if (v.empty())
            return std::string("--profile takes the name of an .svg or .png image");
        a.profile = v;
        return std::string();
    });
    options.addValue("--size", 0, [&a](const std::string& v) {
        int w = 0, h = 0;
        char extra = 0;
        // Exactly two conversions are wanted: "800x600" gives two, "800" one, and "800x600px"
        // three because the extra character is filled. The limits are inclusive, so 100x10000 is
        // accepted and 99x600 is not.
        if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 100 || h < 100 || w > 10000 || h > 10000)
            return std::string("--size takes WIDTHxHEIGHT in pixels, 100 to 10000 each");
        a.width = w;
        a.height = h;
        return std::string();
    });
}

} // namespace

// Parses the options, then takes one of two ways. --stats and --profile need one file name and
// return early through the report functions; a conversion needs two, works out its format,
// replaces standard streams with files, and maps the converter's outcome to an exit status.
int main(int argc, char** argv)
{
    // The converter and the arguments are declared before the parser because its handlers refer to
    // them.
    TrackConverter converter;
    Arguments a;
    roamtrace::tools::OptionParser options;
    declareOptions(options, a, converter);
    if (const auto done =
            roamtrace::tools::ToolRequests::answer(options.parse(argc, argv), "roamtrace-convert", USAGE, HELP)) {
        return *done;
    }
    const std::vector<std::string>& files = options.positionals();
    if (a.stats && a.profile)
        return usageError("--stats and --profile are separate runs");
    // Options may come in any order, so how they combine can be judged only after all of them have
    // been parsed.
    if ((a.json && !a.stats) || ((a.byTime || a.width != 800 || a.height != 600) && !a.profile))
        return usageError("--json goes with --stats, --by-time and --size with --profile");
    if (a.stats || a.profile) {
        if (files.size() != 1)
            return usageError(files.empty() ? "INPUT is needed" : "one INPUT only");
        converter.inputFile = files[0];
        // The image is an output like any other: an existing one is replaced only when asked.
        std::error_code exists;
        // symlink_status looks at the link itself, so a link whose target is missing still counts
        // as existing. The call has to stand before the test of its error code, which it fills. On
        // an error such as a denied directory the run goes on, and a failure to save the image is
        // told by writeProfile.
        if (a.profile && !converter.overwrite &&
            std::filesystem::symlink_status(*a.profile, exists).type() != std::filesystem::file_type::not_found &&
            !exists) {
            std::cerr << "roamtrace-convert: " << *a.profile << " exists; use --force to replace it\n";
            return EXIT_EXISTS;
        }
        return a.stats ? roamtrace::tools::printStatistics(converter, a.json)
                       : roamtrace::tools::writeProfile(converter, *a.profile, a.byTime, a.width, a.height);
    }
    if (files.size() != 2)
        return usageError(files.size() < 2 ? "INPUT and OUTPUT are needed" : "too many file names");
    if (files[0].empty() || files[1].empty())
        return usageError(files[0].empty() ? "INPUT is an empty name" : "OUTPUT is an empty name");
    const bool fromStdin = files[0] == "-";
    const bool toStdout = files[1] == "-";
    // A given --format wins over the name: "--format kml" with out.csv writes KML. Standard output
    // has no name to judge by, so there the option is required.
    if (!a.format && !toStdout)
        a.format = TrackConverter::formatOfExtension(files[1]);
    if (!a.format)
        return usageError(toStdout ? "standard output has no extension to tell the format by; give --format"
                                   : "cannot tell the format from the name " + files[1] + "; give --format");
    converter.format = *a.format;

    // The converter is given paths, not streams, so a standard stream is represented by a file.
    // Both objects must last until the end of main, since their paths are used by the conversion,
    // by the messages and by the final copy.
    roamtrace::tools::StandardStreamFile input;
    roamtrace::tools::StandardStreamFile output;
    if (fromStdin) {
        // Standard input is taken in before the conversion starts, which also lets its size be
        // measured below like that of a named file.
        if (const auto taken = input.takeStandardInput(); !taken)
            return failure(taken.problem().text());
    }
    if (toStdout) {
        if (const auto made = output.makeForOutput(); !made)
            return failure(made.problem().text());
    }
    converter.inputFile = fromStdin ? input.path() : std::filesystem::path(files[0]);
    converter.outputFile = toStdout ? output.path() : std::filesystem::path(files[1]);
    // The target is then the program's own file, so the refusal to replace an existing output,
    // meant for the user's files, must not stop the run.
    if (toStdout)
        converter.overwrite = true;

    // Declared outside the condition below because the progress callback keeps a reference to it
    // throughout the conversion.
    ProgressLine line;
    std::error_code ec;
    // On an error file_size returns the largest possible number, which would pass the size test,
    // so the error code is tested first. A missing input is not reported here but by the outcome
    // of convert(). Requiring a terminal keeps the redrawn line out of redirected logs.
    const auto inputSize = std::filesystem::file_size(converter.inputFile, ec);
    if (!ec && inputSize > PROGRESS_MIN_BYTES && ::isatty(STDERR_FILENO) == 1)
        converter.progress = [&line](TrackConverter::Stage stage, double f) { line.show(stage, f); };

    // Past a file size limit (ulimit -f) a write fails with EFBIG instead of killing the
    // program, so that the temporary file is removed and the failure is told; a closed pipe
    // on standard output is told the same way.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both signals stay ignored until the program ends, so the copy to standard output after the
    // conversion is covered as well.
    std::signal(SIGPIPE, SIG_IGN);
    const TrackConverter::Outcome outcome = converter.convert();
    // Has to come before any message below, or its text would run on behind the percentage.
    line.end();
    // The user typed "-" and does not know the temporary paths, so converter messages pass through
    // here for both streams; a stream that is not in use has no path to replace.
    const auto told = [&](const std::string& text) {
        return named(named(text, input, "standard input"), output, "standard output");
    };
    std::error_code isDir;
    switch (outcome) {
    // A message after success is a notice, such as skipped lines, and leaves the exit status at 0.
    // The hint about --date is added only when some points were left undated.
    case TrackConverter::Outcome::Done:
        if (!converter.message().empty())
            std::cerr << "roamtrace-convert: " << told(converter.message())
                      << (converter.undatedCount() > 0 ? " (--date YYYY-MM-DD gives it one)" : "") << "\n";
        // The result reaches standard output only after the whole conversion has succeeded, so a
        // failed one sends nothing down a pipe. If this copy fails, the exit status is 1 although
        // the conversion itself was done.
        if (toStdout) {
            if (const auto copied = output.copyToStandardOutput(); !copied)
                return failure(copied.problem().text());
        }
        return EXIT_DONE;
    case TrackConverter::Outcome::NoInput:
        return failure(files[0] + ": no such file");
    case TrackConverter::Outcome::OutputExists:
        std::cerr << "roamtrace-convert: " << files[1] << " exists; use --force to replace it\n";
        return EXIT_EXISTS;
    // A setting the converter itself refuses counts as a bad command line: the usage is shown and
    // the status is 2.
    case TrackConverter::Outcome::BadOption:
        return usageError(converter.message());
    default:
        // The directory question is asked only after a failure, to give a plainer reason than the
        // converter's message. With the error code passed in, a failing query does not throw but
        // counts as "not a directory".
        if (std::filesystem::is_directory(converter.inputFile, isDir))
            return failure(files[0] + ": is a directory");
        return failure(told(converter.message()));
    }
}
