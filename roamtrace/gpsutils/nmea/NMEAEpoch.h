#pragma once

#include <chrono>

namespace roamtrace::gpsutils {

// What the sentences of one UTC time (an epoch) say, gathered whatever their order: the
// position of a GGA or GNS, the motion and date of an RMC, the motion of a VTG, the date of a
// ZDA. A plain value, reused epoch after epoch.
struct NMEAEpoch {
    // Sentence kinds: bits of arrived and of what a receiver sends.
    static constexpr unsigned POSITION = 1; // GGA or GNS
    static constexpr unsigned RMC = 2;
    static constexpr unsigned VTG = 4;
    static constexpr unsigned ZDA = 8;

    double time = -1.0; // UTC hhmmss.sss
    unsigned arrived = 0; // kinds of this epoch that arrived intact, valid or not
    int crossings = 0; // midnights the recording had passed when the epoch began (RecordingDate)

    // GGA or GNS with a fix (quality 1 to 5) and a position.
    bool hasPosition = false;
    double lat = 0.0; // degrees, south negative
    double lon = 0.0; // degrees, west negative
    double altitude = -1.0; // m above mean sea level; -1 not sent
    double geoid = -1.0; // geoid separation, m; -1 not sent
    int satellites = 0;
    double hdop = 0.0;

    // RMC with status A.
    bool hasRMC = false;
    bool hasRMCPosition = false; // all four position fields given
    double rmcLat = 0.0; // degrees
    double rmcLon = 0.0; // degrees
    double rmcSpeed = -1.0; // km/h; -1 not sent
    double rmcCourse = -1.0; // degrees true; -1 not sent
    bool hasRMCDate = false;
    std::chrono::sys_days rmcDate{};

    // VTG that is not marked invalid.
    bool hasVTG = false;
    double vtgSpeed = -1.0; // km/h
    double vtgCourse = -1.0; // degrees true

    // ZDA.
    bool hasZDADate = false;
    std::chrono::sys_days zdaDate{};

    // Starts the epoch of time t, empty.
    void begin(double t, int crossingsSoFar)
    {
        *this = NMEAEpoch();
        time = t;
        crossings = crossingsSoFar;
    }
};

} // namespace roamtrace::gpsutils
