#pragma once

#include <array>
#include <string_view>

namespace roamtrace::gpsutils {

// The satellites a receiver reports (GSV), per talker, with the quality of its last fix (GGA):
// a plain value, copied whole from the reading thread to whoever shows it.
struct SatelliteTable {
    static constexpr int TALKERS = 8; // GP, GL, GA, GB, BD, GQ, GN, any other
    static constexpr int SLOTS = 20; // satellites per talker

    struct Satellite {
        int prn = -1; // -1: an empty slot
        int elevation = 0; // degrees above the horizon, 0..90
        int azimuth = 0; // degrees from true north, 0..359
        int snr = 0; // signal-to-noise ratio, dB-Hz; 0 not tracked
    };

    std::array<std::array<Satellite, SLOTS>, TALKERS> talkers{};
    int fixQuality = 0; // GGA quality: 0 none, 1 GPS, 2 differential, 6 estimated...
    int satellitesUsed = 0; // GGA: in the solution
    unsigned sentences = 0; // the sentence kinds the receiver sends (NMEADecoder::SENDS_ bits)
    bool deviceDated = false; // the last fix took this device's date: the receiver had sent none yet

    // The constellation of a talker index, for a legend.
    static std::string_view constellation(int talker)
    {
        static constexpr std::array<std::string_view, TALKERS> names = { "GPS", "GLONASS", "Galileo", "BeiDou",
            "BeiDou", "QZSS", "GNSS", "Other" };
        return talker >= 0 && talker < TALKERS ? names[static_cast<std::size_t>(talker)] : "Other";
    }

    // Satellites in view, each counted once (a GN table repeats the others).
    int inView() const
    {
        int n = 0;
        int combined = 0;
        for (int t = 0; t < TALKERS; ++t) {
            for (const Satellite& s : talkers[static_cast<std::size_t>(t)]) {
                if (s.prn >= 0)
                    ++(t == 6 ? combined : n);
            }
        }
        return n > 0 ? n : combined;
    }
};

} // namespace roamtrace::gpsutils
