#pragma once

#include <QString>

namespace roamtrace {

// The bundled NMEA recording that --demo replays in place of a receiver, and the maps and
// waypoints of the outing's area that the build draws for it (tools/roamtrace-demo-maps).
class DemoRecording {
public:
    static constexpr const char* FILENAME = "demo-outing.nmea";
    static constexpr const char* MAPSDIR = "demo-maps";
    static constexpr const char* WAYPOINTS = "demo-waypoints.txt";
    static constexpr const char* SAMPLESDIR = "samples";
    static constexpr const char* ENVIRONMENT = "ROAMTRACE_SAMPLES";

    // The recording's path, or empty when none is found. Looked for in $ROAMTRACE_SAMPLES (a
    // directory, or the file itself), then in a "samples" folder beside the executable or up
    // to four levels above it (a build tree inside the source tree), then under
    // share/roamtrace/samples of the installation prefix.
    static QString find(const QString& executableDir);
    // The folder that holds the demo maps directory and waypoint file, found as the recording
    // is (the build tree's samples folder, or the installed one); empty when none is found.
    static QString findMaps(const QString& executableDir);
    // The demo's waypoints copied into homeDir once, so that saving them never touches the
    // bundled file; the copy's path, or empty (said on stderr) when it cannot be made.
    static QString copyWaypoints(const QString& mapsFolder, const QString& homeDir);
};

} // namespace roamtrace
