#include "roamtrace/gpsutils/convert/TrackConverter.h"

#include "roamtrace/gpsutils/formats/ExporterToCSV.h"
#include "roamtrace/gpsutils/formats/ExporterToGPX.h"
#include "roamtrace/gpsutils/formats/ExporterToGPX11.h"
#include "roamtrace/gpsutils/formats/GpxReader.h"
#include "roamtrace/gpsutils/convert/GpxTrackInput.h"
#include "roamtrace/gpsutils/convert/NMEATrackInput.h"
#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/convert/TrackLogInput.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

// Closes a stdio file when the reading ends, however it ends.
std::string lowerExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(
        ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

std::optional<TrackConverter::Format> TrackConverter::formatOfExtension(const std::filesystem::path& file)
{
    const std::string ext = lowerExtension(file);
    if (ext == ".gpx")
        return Format::GPX;
    if (ext == ".kml")
        return Format::KML;
    if (ext == ".csv" || ext == ".txt")
        return Format::CSV;
    return std::nullopt;
}

void TrackConverter::report(Stage stage, double fraction) const
{
    if (progress)
        progress(stage, fraction);
}

std::unique_ptr<TrackInput> TrackConverter::openInput()
{
    // The content tells the kind of file, whatever its name or its first byte.
    const StreamKindDetector::Result kind = StreamKindDetector::detectFile(inputFile);
    myInputKind = kind.kind;
    isLogInput = kind.kind == StreamKindDetector::Kind::TrackLog;
    switch (kind.kind) {
    case StreamKindDetector::Kind::GPX:
        return std::make_unique<GpxTrackInput>(inputFile);
    case StreamKindDetector::Kind::TrackLog:
        return std::make_unique<TrackLogInput>(inputFile, strict);
    case StreamKindDetector::Kind::NMEA:
    case StreamKindDetector::Kind::Capture:
        return std::make_unique<NMEATrackInput>(inputFile, minDistance, recordingDay);
    case StreamKindDetector::Kind::Unknown:
        break;
    }
    myMessage = "Error reading input file " + inputFile.string() +
        ": not a track log, GPX file or NMEA recording: " + kind.reason;
    return nullptr;
}

std::unique_ptr<TrackWriter> TrackConverter::makeWriter() const
{
    switch (format) {
    case Format::GPX:
        return std::make_unique<ExporterToGPX>();
    case Format::GPX11:
        return std::make_unique<ExporterToGPX11>();
    case Format::KML: {
        auto kml = std::make_unique<ExporterToKML>();
        kml->setLegend(ExporterToKML::kindInUnits(static_cast<int>(colourData), UnitSystem::of(units)), myLegend);
        return kml;
    }
    case Format::CSV:
        return std::make_unique<ExporterToCSV>();
    }
    return nullptr;
}

TrackConverter::Pass TrackConverter::pass(
    TrackInput& input, Stage stage, bool recompute, const std::function<void(GeoPoint&, bool)>& out)
{
    bool first = true;
    bool mixed = false;
    TrackPoint previous;
    ClimbRule climb(ClimbRule::Comparison::MoreThan);
    const auto sink = [&](GeoPoint& p) {
        // What the log reader would refuse is not written: every file written reads back.
        if (!(p.lat <= 90.0 && p.lat >= -90.0 && p.lon <= 180.0 && p.lon >= -180.0))
            return;
        bool starts = first;
        TrackPoint* t = p.asTrackPoint();
        if (recompute) {
            // Statistics over the whole log as one track; they need times, which only
            // track points have.
            if (t == nullptr) {
                mixed = true;
            } else {
                if (first)
                    TrackRecord::startOneTrack(*t, climb);
                else
                    TrackRecord::continueOneTrack(previous, *t, climb);
                previous = *t;
            }
        } else if (!singleTrack && !first) {
            // A new recording starts at a duration of 0.
            starts = t != nullptr && t->durationHere == 0.0;
        }
        first = false;
        out(p, starts);
    };
    const auto goOn = [&](double f) {
        report(stage, f);
        // Asked at each block: a cancel stops the reading there, not at the file's end.
        myStopped = myStopped || (canceled && canceled());
        return !myStopped;
    };
    if (!input.read(sink, goOn))
        return myStopped ? Pass::Canceled : Pass::Failed;
    if (myStopped || (canceled && canceled())) {
        myStopped = true;
        return Pass::Canceled;
    }
    return mixed ? Pass::Mixed : Pass::Done;
}

std::string TrackConverter::leftOut(const TrackInput& input) const
{
    // A file of both kinds is read as the kind most of its first lines are; the lines of the
    // other kind are named, never dropped without a word.
    const std::string name = inputFile.string();
    std::string text;
    const auto say = [&](const std::string& line) { text += (text.empty() ? "" : "\n") + line; };
    if (const std::size_t bad = input.badSentenceCount(); bad > 0)
        say("Dropped " + std::to_string(bad) + (bad == 1 ? " sentence" : " sentences") + " of " + name +
            " with a field that is no number or out of range");
    if (!input.otherKindLines().empty()) {
        say("Left out " + input.otherKindLines().describe() + " of " + name +
            ": NMEA sentences, which a track log does not hold (the file is read as a track log, the kind of most of "
            "its first lines)");
        if (!input.unreadableLines().empty())
            say("Skipped " + input.unreadableLines().describe() + " of " + name + ", which could not be read");
    } else if (input.skippedCount() > 0) {
        say("Skipped " + TrackLogReader::describeLines(input.firstSkippedLines(), input.skippedCount()) + " of " +
            name + ", which could not be read");
    }
    if (myInputKind == StreamKindDetector::Kind::NMEA) {
        const Result<LineRanges> logLines = TrackLogReader::findLogLines(inputFile);
        if (!logLines)
            say("Could not look for track log lines in " + name + ": " + logLines.problem().text());
        else if (!logLines->empty())
            say("Left out " + logLines->describe() + " of " + name +
                ": track log lines, which an NMEA recording does not hold (the file is read as an NMEA recording, "
                "the kind of most of its first lines)");
    }
    return text;
}

TrackConverter::Outcome TrackConverter::convert()
{
    myMessage.clear();
    myRefusedLine = 0;
    mySkippedLines.clear();
    mySkippedCount = 0;
    myUntimedCount = 0;
    myUndatedCount = 0;
    myPointCount = 0;
    myTrackCount = 0;
    myStopped = false;
    myLegend = ExporterToKML::LegendRange();

    if (format != Format::GPX && format != Format::CSV && format != Format::KML && format != Format::GPX11) {
        myMessage = "Unknown output format " + std::to_string(static_cast<int>(format));
        return Outcome::BadOption;
    }
    const int dataKind = ExporterToKML::kindInUnits(static_cast<int>(colourData), UnitSystem::of(units));
    if (format == Format::KML && (dataKind < ExporterToKML::DF_ALTITUDE || dataKind > ExporterToKML::DF_LAST)) {
        myMessage = "Unknown colour data kind " + std::to_string(dataKind);
        return Outcome::BadOption;
    }
    std::error_code ec;
    if (inputFile.empty() || !std::filesystem::exists(inputFile, ec)) {
        myMessage = "File " + inputFile.string() + " does not exist. Select an existing log file";
        return Outcome::NoInput;
    }
    if (!overwrite && std::filesystem::exists(outputFile, ec)) {
        myMessage = "Output file " + outputFile.string() + " already exists";
        return Outcome::OutputExists;
    }

    std::unique_ptr<TrackInput> input = openInput();
    if (!input)
        return Outcome::ReadFailed;
    const auto stopped = [&] {
        myMessage = "Conversion canceled: " + outputFile.string() + " was not written";
        return Outcome::Canceled;
    };
    const auto readFailed = [&] {
        myMessage = input->message();
        if (const auto* log = dynamic_cast<const TrackLogInput*>(input.get()))
            myRefusedLine = log->refusedLine();
        return Outcome::ReadFailed;
    };
    // A log of track points read as one track gets its statistics recomputed; a log with
    // plain points (Mixed) keeps them as read, and is read again so.
    bool recompute = singleTrack && isLogInput;
    if (format == Format::KML) {
        ExporterToKML::LegendRange range;
        const auto gather = [&](GeoPoint& p, bool) { range.add(p, dataKind); };
        Pass done = pass(*input, Stage::Reading, recompute, gather);
        if (done == Pass::Mixed) {
            recompute = false;
            range = ExporterToKML::LegendRange();
            done = pass(*input, Stage::Reading, recompute, gather);
        }
        if (done == Pass::Canceled)
            return stopped();
        if (done == Pass::Failed)
            return readFailed();
        myLegend = range;
    }
    report(Stage::Reading, 1.0);

    std::unique_ptr<TrackWriter> writer;
    const auto write = [&](GeoPoint& p, bool startsTrack) {
        if (startsTrack) {
            writer->beginTrack();
            ++myTrackCount;
        }
        writer->addPoint(p);
        ++myPointCount;
    };
    Pass done = Pass::Mixed;
    while (done == Pass::Mixed) {
        // A writer dropped unclosed removes its temporary file; the output stays as it was.
        writer = makeWriter();
        if (const Result<void> opened = writer->open(outputFile); !opened) {
            myMessage = opened.problem().text();
            return Outcome::WriteFailed;
        }
        myTrackCount = 0;
        myPointCount = 0;
        done = pass(*input, Stage::Writing, recompute, write);
        recompute = false;
    }
    if (done == Pass::Canceled)
        return stopped();
    if (done == Pass::Failed)
        return readFailed();
    if (format == Format::CSV)
        myTrackCount = 1; // the whole log, even when it holds several recordings
    if (const Result<void> closed = writer->close(); !closed) {
        myMessage = closed.problem().text();
        return Outcome::WriteFailed;
    }
    report(Stage::Writing, 1.0);
    mySkippedLines = input->firstSkippedLines();
    mySkippedCount = input->skippedCount();
    myUntimedCount = input->untimedCount();
    myUndatedCount = input->undatedCount();
    myMessage = leftOut(*input);
    if (myUntimedCount > 0) {
        myMessage += myMessage.empty() ? "" : "\n";
        myMessage += std::to_string(myUntimedCount) + (myUntimedCount == 1 ? " point" : " points") + " of " +
            inputFile.string() + " kept their position without their time, which lies outside the years 2000 to 2099";
    }
    if (myUndatedCount > 0) {
        myMessage += myMessage.empty() ? "" : "\n";
        myMessage += std::to_string(myUndatedCount) + (myUndatedCount == 1 ? " point" : " points") + " of " +
            inputFile.string() + " kept their position without a time: the recording gives no date";
    }
    return Outcome::Done;
}

} // namespace roamtrace::gpsutils

namespace roamtrace::gpsutils {

Result<void> TrackConverter::readTracks(const std::function<void(GeoPoint&, bool)>& out)
{
    myMessage.clear();
    myStopped = false;
    // The messages name the file in their own words.
    std::error_code ec;
    if (inputFile.empty() || !std::filesystem::exists(inputFile, ec)) {
        return Problem("File " + inputFile.string() + " does not exist. Select an existing log file");
    }
    std::unique_ptr<TrackInput> input = openInput();
    if (!input)
        return Problem(std::exchange(myMessage, std::string()));
    switch (pass(*input, Stage::Reading, false, out)) {
    case Pass::Failed:
        return Problem(input->message());
    case Pass::Canceled:
        return Problem("Reading " + inputFile.string() + " canceled");
    case Pass::Done:
    case Pass::Mixed:
        break;
    }
    report(Stage::Reading, 1.0);
    myMessage = leftOut(*input);
    return {};
}

} // namespace roamtrace::gpsutils
