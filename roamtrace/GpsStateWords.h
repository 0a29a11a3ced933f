#pragma once

#include "roamtrace/gpsutils/nmea/GpsStatus.h"
#include "roamtrace/gpsutils/nmea/SatelliteTable.h"

#include <QString>

namespace roamtrace {

// The state of a receiver in words: which source, at which rate or address, which sentences,
// how many satellites in view and used; that its data are not NMEA; or why none come. Two
// forms: the whole sentence (a tooltip, a message), and a brief one that fits the Distance
// panel's GPS line at 240 pixels ("Fix 8/12 sat · ttyUSB0 9600 auto · GGA RMC GSV").
class GpsStateWords {
public:
    struct Source {
        QString port; // the port's name ("/dev/ttyUSB0", "udp://:10110")
        QString setting; // its setting in words, maybe empty ("9600 baud, found by itself")
        QString briefSetting; // ("9600 auto")
        QString dataProblem; // "data from ... is not NMEA: ..." while it holds
        gpsutils::SatelliteTable satellites; // what the receiver said of them, and its sentences
        QString portProblem; // why the port cannot be used, as the connection reported it
        bool isReplay = false; // port names the replayed file
        bool demoEnded = false; // the demo's replay came to its end
    };

    static QString describe(gpsutils::GpsStatus status, const Source& source, bool brief);
    // A port's name in a few characters: "ttyUSB0", "UDP", "TCP 192.168.1.1", "gpsd", "modem".
    static QString briefPort(const QString& port);
    // "GGA RMC GSV".
    static QString briefSentences(unsigned sentences);
};

} // namespace roamtrace
