#pragma once

#include "roamtrace/gpsutils/formats/ExporterToKML.h"
#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/io/Result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

class GeoPoint;
class TrackInput;
class TrackWriter;

// Turns a track log, or a receiver's NMEA recording, into a GPX file (1.0, or 1.1 for desktop
// programs), a KML file coloured by altitude, time or speed, or a track log again: the work of
// the Convert panel and of roamtrace-convert. A log is read as one track, or as its separate recordings; an NMEA
// recording (plain text or the capture format) is decoded and recorded as the tracer records
// a live receiver, keeping minDistance between points. Points pass from the input to the
// writer one by one, so memory stays bounded whatever the input's size; a KML file reads its
// input twice, first for the range of its colours. The output replaces an existing file only
// as a whole, and only when overwrite is set.
class TrackConverter {
public:
    // Output formats, numbered as the panel's format choices.
    enum class Format { GPX = 0, CSV = 1, KML = 2, GPX11 = 3 }; // GPX is GPX 1.0
    // What colours a KML track, numbered as ExporterToKML's kinds.
    enum class ColourData {
        Altitude = ExporterToKML::DF_ALTITUDE,
        Time = ExporterToKML::DF_TIME,
        Speed = ExporterToKML::DF_SPEED,
        SpeedKnots = ExporterToKML::DF_SPEED_KNOTS, // legend and values in knots
        SpeedMph = ExporterToKML::DF_SPEED_MPH,
        AltitudeFeet = ExporterToKML::DF_ALTITUDE_FEET, // legend in feet
    };

    enum class Outcome {
        Done,
        NoInput, // input missing
        OutputExists, // output there and overwrite not set
        BadOption, // format or colour data out of range
        ReadFailed, // input unreadable, or not a log / recording with a point in it
        WriteFailed, // output could not be written; any earlier file is unchanged
        Canceled, // stopped on request; nothing written, any earlier file is unchanged
    };
    enum class Stage { Reading, Writing };

    std::filesystem::path inputFile;
    std::filesystem::path outputFile;
    Format format = Format::GPX;
    ColourData colourData = ColourData::Altitude;
    int units = UnitSystem::METRIC; // the KML legend's units (UnitSystem::of), as "UnitsIndex="
    bool singleTrack = false; // the log as one track, statistics recomputed
    double minDistance = 0.0; // m between recorded points, NMEA input only
    bool overwrite = false;
    bool strict = false; // a log line that cannot be read refuses the whole log
    // The day of the first fix of an NMEA recording that gives no date of its own; a
    // recording's own dates always win.
    std::optional<std::chrono::sys_days> recordingDay;
    // Called now and then with the stage and the fraction of it done (0..1).
    std::function<void(Stage, double)> progress;
    // Asked now and then; true stops the work: the points still read are dropped unwritten.
    std::function<bool()> canceled;

    [[nodiscard]] Outcome convert();
    // Reads inputFile as convert() would, without writing: each point in order with whether
    // it starts a track (statistics, profiles). The problem, naming the file, when it cannot;
    // else message() says what was left out, or is empty.
    [[nodiscard]] Result<void> readTracks(const std::function<void(GeoPoint& point, bool startsTrack)>& out);

    // After convert(): the text for the user when the outcome is not Done, naming the file;
    // after Done, what was left out or changed ("Skipped line 4 of FILE ...", "Left out lines 1
    // to 100 of FILE: track log lines ...", "3 points of FILE kept their position without their
    // time ..."), or empty.
    const std::string& message() const { return myMessage; }
    // The 1-based number of the line of a log that a strict conversion refused, 0 when none.
    std::size_t refusedLine() const { return myRefusedLine; }
    // Lines of a log skipped as unreadable: the first few by number, and how many.
    const std::vector<std::size_t>& firstSkippedLines() const { return mySkippedLines; }
    std::size_t skippedCount() const { return mySkippedCount; }
    // Points of a GPX file written without their time, which a track log cannot hold.
    std::size_t untimedCount() const { return myUntimedCount; }
    // Points of an NMEA recording that gives no date (and no recordingDay), written without a time.
    std::size_t undatedCount() const { return myUndatedCount; }
    // What was written: points and tracks.
    std::size_t pointCount() const { return myPointCount; }
    std::size_t trackCount() const { return myTrackCount; }

    // The kind of the last input opened, told by its content (StreamKindDetector).
    StreamKindDetector::Kind inputKind() const { return myInputKind; }
    // The format of an output name's extension (.gpx, .kml, .csv, .txt; any case); .gpx is GPX 1.0.
    [[nodiscard]] static std::optional<Format> formatOfExtension(const std::filesystem::path& file);

private:
    // The input as the reader for its kind of file; null with myMessage set when unreadable.
    std::unique_ptr<TrackInput> openInput();
    std::unique_ptr<TrackWriter> makeWriter() const;
    // After a conversion read input: the lines it left out and why, for message().
    std::string leftOut(const TrackInput& input) const;
    // One pass over the input, each point handed to out with whether it starts a track;
    // statistics recomputed as one track when asked, unless the input has plain points (Mixed).
    enum class Pass { Done, Failed, Mixed, Canceled };
    Pass pass(TrackInput& input, Stage stage, bool recompute, const std::function<void(GeoPoint&, bool)>& out);
    void report(Stage stage, double fraction) const;

    std::string myMessage;
    std::size_t myRefusedLine = 0;
    std::vector<std::size_t> mySkippedLines;
    std::size_t mySkippedCount = 0;
    std::size_t myUntimedCount = 0;
    std::size_t myUndatedCount = 0;
    std::size_t myPointCount = 0;
    std::size_t myTrackCount = 0;
    bool myStopped = false; // canceled() said so: the reading stops at the block it is in
    bool isLogInput = false;
    StreamKindDetector::Kind myInputKind = StreamKindDetector::Kind::Unknown;
    ExporterToKML::LegendRange myLegend; // of a KML output, from the first pass
};

} // namespace roamtrace::gpsutils
