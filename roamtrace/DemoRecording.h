#pragma once

#include <QString>

namespace roamtrace {

// The bundled NMEA recording that --demo replays in place of a receiver.
class DemoRecording {
public:
    static constexpr const char* FILENAME = "demo-outing.nmea";
    static constexpr const char* SAMPLESDIR = "samples";
    static constexpr const char* ENVIRONMENT = "ROAMTRACE_SAMPLES";

    // The recording's path, or empty when none is found. Looked for in $ROAMTRACE_SAMPLES (a
    // directory, or the file itself), then in a "samples" folder beside the executable or up
    // to four levels above it (a build tree inside the source tree), then under
    // share/roamtrace/samples of the installation prefix.
    static QString find(const QString& executableDir);
};

} // namespace roamtrace
