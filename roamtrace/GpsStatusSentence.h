#pragma once

#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/gpsutils/nmea/SatelliteTable.h"

#include <QString>

namespace roamtrace {

// The receiver's state in one sentence for the Distance panel: a fix and its satellites, what
// the receiver sends, or why no data comes. Computed from values alone, without a widget.
class GpsStatusSentence {
public:
    // What is known beside the receiver's state.
    struct Facts {
        QString port; // the serial port's name
        QString replayFile; // the recording replayed, or empty
        QString gpsProblem; // the last port problem reported, or empty
        bool demoEnded = false; // the demo's replay reached its end
    };

    static QString text(gpsutils::GpsStatus status, const gpsutils::SatelliteTable& satellites, const Facts& facts);
};

} // namespace roamtrace
