#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/SatelliteTable.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

class ReceiverListener;

// What GGA, GNS, RMC, VTG, ZDA and GSV sentences mean: fills one MeasuredPoint per fix and posts
// a ReceiverEvent when a fix is complete and when the receiver's status changes. Runs on the
// reading thread only; everything it posts is a copy.
//
// Sentences are accepted from any talker (GP, GN, GL, GA, GB, BD, GQ, QZ, GI...), since
// multi-constellation receivers send their fixes as GN; GNS is the multi-constellation GGA.
// A fix is posted once per UTC time (an epoch), however many talkers repeat it:
// - a receiver that sends both GGA (or GNS) and RMC: when both of that time have arrived valid;
// - one that sends RMC and no GGA (or whose GGA never arrives intact): at each valid RMC, with
//   the RMC's position and the altitude unknown (-1);
// - one that sends GGA and no RMC: at each valid GGA, dated by the last ZDA (else the system
//   clock), with the speed and course of a VTG when the receiver sends one (the fix then waits
//   for the VTG of its epoch, or for the epoch's end).
// What a receiver sends is learnt from the stream: until two epochs have shown one kind alone,
// a fix of one kind alone is held back, then posted or dropped; finishStream() resolves what is
// still held when the stream ends.
class NMEADecoder : public NMEASentenceSink {
public:
    static constexpr GpsStatus STATUS_OK = GpsStatus::OK;
    static constexpr GpsStatus STATUS_GPSLOST = GpsStatus::GPSLOST;
    static constexpr GpsStatus STATUS_NOK = GpsStatus::NOK;

    static constexpr int NBSATMAX = 20; // satellites per table
    static constexpr int NBSLOTS = 20;  // parse slots of each kind
    // Satellite tables, one per talker: GP, GL, GA, GB, BD, GQ, GN, then one for any other.
    static constexpr int NBTALKERS = 8;

    // Sentence kinds heard from the receiver, bits of sentencesSeen().
    static constexpr unsigned SENDS_GGA = 1, SENDS_RMC = 2, SENDS_GNS = 4, SENDS_VTG = 8, SENDS_ZDA = 16,
                              SENDS_GSV = 32;
    // "GGA, RMC, GSV" and, for a single-sentence receiver, what its fixes lack.
    static std::string describeSentences(unsigned sentences);

    static constexpr std::string_view fGPGGA = "VVCVCIIVVCVCVI";
    static constexpr std::string_view fGPRMC = "VCVCVCVVIVVC";
    static constexpr std::string_view fGPGSV = "IIIIIIIIIIIIIIIIIII";

    // status is the connection's, shared with the threads that show it; source tags the events.
    NMEADecoder(std::atomic<GpsStatus>& status, const ReceiverSource* source);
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
    GpsStatus lastPostedStatus() const { return myPostedStatus; }
    // A new stream begins (port re-opened, replay restarted): a fix of a time already posted
    // may be posted again, and what the receiver sends is learnt again.
    void restart();
    // The stream has ended (end of a file, connection lost): a fix still held back is posted
    // when nothing showed that it lacks its other half.
    void finishStream();
    // The sentence kinds heard since the stream began (SENDS_ bits); reading thread only
    // (copySatellites carries them to others).
    unsigned sentencesSeen() const { return mySentences; }

    // Satellite table index of a two-letter talker.
    static int talkerIndex(char c0, char c1);
    // The fast reader of a GSV body's fields b[first..last] (first at least 7 bytes into b):
    // the integers exactly as Converters::parseCSVSentence reads fGPGSV into zero slots, or
    // false when the body is not plain digits and commas and that parser must decide.
    [[nodiscard]] static bool readGSVFields(const char* b, int first, int last, int (&out)[19]);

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
    void decodeGNS(const char* b, int first, int last, int talker);
    void decodeRMC(const char* b, int first, int last, int talker);
    void decodeVTG(const char* b, int first, int last, int talker);
    void decodeZDA(const char* b, int first, int last, int talker);
    void decodeGSV(const char* b, int first, int last, int talker);

    // A GGA or GNS, whatever its form.
    struct PositionFix {
        double time = 0.0;    // hhmmss.ss
        double lat = 0.0;     // ddmm.mmmm as sent
        double lon = 0.0;     // dddmm.mmmm as sent
        char ns = ' ';
        char ew = ' ';
        int quality = 0;      // GGA quality; GNS modes mapped onto it
        int satellites = 0;
        double hdop = 0.0;
        double altitude = -1.0; // m above mean sea level, -1 unknown (an empty field)
        double geoid = 0.0;     // m
    };
    void takePositionFix(const PositionFix& f);

    // What the receiver sends, as far as the stream has shown it.
    enum class FixSource { Unknown, Paired, RMCOnly, GGAOnly };
    // A sentence of UTC time t arrived: a new time closes the epoch gathered so far.
    void enterEpoch(double t);
    void closeEpoch();
    void heard(unsigned kind);
    // Posts the epoch's fix when a single-sentence receiver has all it will send for it.
    void postSingle();

    // Reads the fields of b[first..last] by code (fGPGGA, fGPRMC, fGPGSV) into fresh slots.
    template <const std::string_view& code>
    void parseFields(const char* b, int first, int last);
    void beginFix(double time);
    void setStatus(GpsStatus s);
    void postPoint(const MeasuredPoint& point);

    std::atomic<GpsStatus>& status;
    std::atomic<ReceiverListener*> myListener{nullptr};
    MeasuredPoint currentPoint;
    ReceiverEvent myPointEvent;
    ReceiverEvent myStatusEvent;
    bool hasGGA = false;       // a valid GGA (or GNS) of currentPoint's time has been decoded
    bool hasRMC = false;       // a valid RMC of it too
    double postedTime = -1.0;  // time of the last point event, -1 none

    double myEpochTime = -1.0; // UTC time of the epoch being gathered, -1 none
    bool myEpochGGA = false;   // an intact GGA or GNS of the epoch, valid or not
    bool myEpochRMC = false;   // an intact RMC of it
    bool myEpochVTG = false;   // a VTG since the epoch began
    unsigned mySentences = 0;  // SENDS_ bits heard since the stream began
    FixSource mySource = FixSource::Unknown;
    int mySingleEpochs = 0;    // epochs closed with one kind alone while Unknown
    bool hasHeld = false;      // myHeld waits for what the receiver sends to be known
    MeasuredPoint myHeld;
    std::int32_t myZDADate = 0; // ddmmyy of the last ZDA, 0 none
    GpsStatus myPostedStatus = STATUS_NOK;

    mutable std::mutex mySatelliteMutex;
    SatelliteTable mySatellites; // the shared copy, under mySatelliteMutex

    double vNMEAVal[NBSLOTS];
    int vNMEAInt[NBSLOTS];
    char vNMEACar[NBSLOTS];
};

} // namespace roamtrace::gpsutils
