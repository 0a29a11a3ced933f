#pragma once

#include "roamtrace/gpsutils/TrackRecord.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Turns a track log, or a receiver's NMEA recording, into a GPX file, a KML file coloured by
// altitude, time or speed, or a track log again: the work of the Convert panel and of
// roamtrace-convert. A log is read as one track, or as its separate recordings; an NMEA
// recording (plain text or the capture format) is decoded and recorded as the tracer records
// a live receiver, keeping minDistance between points. The output replaces an existing file
// only as a whole, and only when overwrite is set.
class TrackConverter {
public:
    // Output formats, numbered as the panel's format choices.
    static constexpr int FORMAT_GPX = 0;
    static constexpr int FORMAT_CSV = 1;
    static constexpr int FORMAT_KML = 2;

    enum class Outcome {
        Done,
        NoInput,      // input missing
        OutputExists, // output there and overwrite not set
        BadOption,    // format or data kind out of range
        ReadFailed,   // input unreadable, or not a log / recording with a point in it
        WriteFailed,  // output could not be written; any earlier file is unchanged
    };
    enum class Stage { Reading, Writing };

    std::filesystem::path inputFile;
    std::filesystem::path outputFile;
    int format = FORMAT_GPX;
    int dataKind = 1;          // KML colour data: 1 altitude, 2 time, 3 speed
    bool singleTrack = false;  // the log as one track, statistics recomputed
    double minDistance = 0.0;  // m between recorded points, NMEA input only
    bool overwrite = false;
    // Called now and then with the stage and the fraction of it done (0..1).
    std::function<void(Stage, double)> progress;

    Outcome convert();

    // After convert(): the text for the user when the outcome is not Done, naming the file.
    const std::string& message() const { return myMessage; }
    // The 1-based number of the first refused line of a log, 0 when none.
    std::size_t refusedLine() const { return myRefusedLine; }
    // What was written: points and tracks.
    std::size_t pointCount() const { return myPointCount; }
    std::size_t trackCount() const { return myTrackCount; }

    // Whether the first bytes of a file are an NMEA recording rather than a track log: after
    // any "#" comment lines, a "$" (plain NMEA) or 4 upper-case hexadecimal digits (capture
    // chunk length). Track log lines begin with a blank or "-" sign position.
    static bool isNMEARecording(std::string_view head);
    // The format of an output name's extension (.gpx, .kml, .csv, .txt; any case), -1 if none.
    static int formatOfExtension(const std::filesystem::path& file);

private:
    bool readLog(TrackRecord& record, int option);
    bool readNMEA(TrackRecord& record);
    bool write(TrackRecord& record);
    void report(Stage stage, double fraction) const;

    std::string myMessage;
    std::size_t myRefusedLine = 0;
    std::size_t myPointCount = 0;
    std::size_t myTrackCount = 0;
};

} // namespace roamtrace::gpsutils
