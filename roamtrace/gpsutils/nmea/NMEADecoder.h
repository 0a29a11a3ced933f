#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/SatelliteTable.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string_view>

namespace roamtrace::gpsutils {

class ReceiverListener;

// What GGA, RMC and GSV sentences mean: fills one MeasuredPoint per fix and posts a
// ReceiverEvent when a fix is complete and when the receiver's status changes. Runs on the
// reading thread only; everything it posts is a copy.
//
// Sentences are accepted from any talker (GP, GN, GL, GA, GB, BD, GQ...), since
// multi-constellation receivers send their fixes as GN. A fix is posted once per UTC time, when
// both its GGA and its RMC have arrived, however many talkers repeat them.
class NMEADecoder : public NMEASentenceSink {
public:
    static constexpr int STATUS_OK = 0;      // data arriving, fix valid
    static constexpr int STATUS_GPSLOST = 1; // data arriving, no fix
    static constexpr int STATUS_NOK = -1;    // not connected, or silent

    static constexpr int NBSATMAX = 20; // satellites per table
    static constexpr int NBSLOTS = 20;  // parse slots of each kind
    // Satellite tables, one per talker: GP, GL, GA, GB, BD, GQ, GN, then one for any other.
    static constexpr int NBTALKERS = 8;

    static constexpr std::string_view fGPGGA = "VVCVCIIVVCVCVI";
    static constexpr std::string_view fGPRMC = "VCVCVCVVIVVC";
    static constexpr std::string_view fGPGSV = "IIIIIIIIIIIIIIIIIII";

    // status is the connection's, shared with the threads that show it; source tags the events.
    NMEADecoder(std::atomic<int>& status, const ReceiverSource* source);
    NMEADecoder(const NMEADecoder&) = delete;
    NMEADecoder& operator=(const NMEADecoder&) = delete;

    // Frames and decodes b[0..len); returns the bytes consumed (see NMEALexer).
    std::size_t parseNMEAContent(const char* b, std::size_t len);
    // Decodes one verified sentence body b[first..last].
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override;

    // May be called from any thread; nullptr drops the events.
    void setListener(ReceiverListener* listener) { myListener.store(listener); }
    // Posts a STATUSCHANGED event with the current status.
    void postStatusEvent();
    // The status of the last STATUSCHANGED event (STATUS_NOK before the first).
    int lastPostedStatus() const { return myPostedStatus; }
    // A new stream begins (port re-opened, replay restarted): a fix of a time already posted
    // may be posted again.
    void restart();

    // Satellite table index of a two-letter talker.
    static int talkerIndex(char c0, char c1);
    // The fast reader of a GSV body's fields b[first..last] (first at least 7 bytes into b):
    // the integers exactly as Converters::parseCSVSentence reads fGPGSV into zero slots, or
    // false when the body is not plain digits and commas and that parser must decide.
    static bool readGSVFields(const char* b, int first, int last, int (&out)[19]);

    // Reading thread only.
    const MeasuredPoint& point() const { return currentPoint; }

    // A copy of the satellites in view and the last fix's quality, from any thread.
    void copySatellites(SatelliteTable& out) const;

    // Satellites in view per talker: PRN (-1 marks an empty slot), elevation, azimuth (degrees)
    // and signal-to-noise ratio (dB-Hz); reading thread only (copySatellites for others).
    int vSatPRN[NBTALKERS][NBSATMAX];
    int vSatEl[NBTALKERS][NBSATMAX];
    int vSatAz[NBTALKERS][NBSATMAX];
    int vSatSNR[NBTALKERS][NBSATMAX];

private:
    using Handler = void (NMEADecoder::*)(const char* b, int first, int last, int talker);
    struct Dispatch {
        std::string_view identifier; // the sentence type after the two-letter talker
        Handler handler;
    };
    static const Dispatch DISPATCH[];

    void decodeGGA(const char* b, int first, int last, int talker);
    void decodeRMC(const char* b, int first, int last, int talker);
    void decodeGSV(const char* b, int first, int last, int talker);

    // Reads the fields of b[first..last] by code (fGPGGA, fGPRMC, fGPGSV) into fresh slots.
    template <const std::string_view& code>
    void parseFields(const char* b, int first, int last);
    void beginFix(double time);
    void setStatus(int s);
    void postPoint();

    std::atomic<int>& status;
    std::atomic<ReceiverListener*> myListener{nullptr};
    MeasuredPoint currentPoint;
    ReceiverEvent myPointEvent;
    ReceiverEvent myStatusEvent;
    bool hasGGA = false;       // the GGA of currentPoint's time has been decoded
    bool hasRMC = false;       // its RMC too
    double postedTime = -1.0;  // time of the last point event, -1 none
    int myPostedStatus = STATUS_NOK;

    mutable std::mutex mySatelliteMutex;
    SatelliteTable mySatellites; // the shared copy, under mySatelliteMutex

    double vNMEAVal[NBSLOTS];
    int vNMEAInt[NBSLOTS];
    char vNMEACar[NBSLOTS];
};

} // namespace roamtrace::gpsutils
