#pragma once

#include "roamtrace/gpsutils/geo/MeasuredPoint.h"
#include "roamtrace/gpsutils/nmea/EpochAssembler.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "roamtrace/gpsutils/nmea/RecordingDate.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/SatelliteTable.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

class ReceiverListener;
class NMEASentenceFields;

// What GGA, GNS, RMC, VTG, ZDA and GSV sentences mean: one MeasuredPoint per fix, posted as a
// ReceiverEvent once its epoch is complete (EpochAssembler), and a ReceiverEvent when the
// receiver's status changes. Runs on the reading thread only; everything it posts is a copy.
//
// Sentences are accepted from any talker (GP, GN, GL, GA, GB, BD, GQ, QZ, GI...), since
// multi-constellation receivers send their fixes as GN; GNS is the multi-constellation GGA.
// A fix is posted once per UTC time (an epoch), however many talkers repeat it:
// - a receiver that sends both GGA (or GNS) and RMC: when both of that time are valid;
// - one that sends RMC and no GGA (or whose GGA never arrives intact): at each valid RMC, with
//   the RMC's position and the altitude unknown (-1);
// - one that sends GGA and no RMC: at each valid GGA, with the speed and course of a VTG of its
//   epoch when the receiver sends one.
// Fields are read strictly (NMEAField): a sentence with a field that is no number is dropped
// and counted as bad. A fix is dated by its own sentences (RMC, ZDA), else by the recording
// (RecordingDate); before the receiver's first date, a live receiver's fix takes this device's
// date (withDeviceDates), a recording's is read ahead (presumeFirstDay) or has no date (0).
class NMEADecoder : public NMEASentenceSink, private EpochAssembler::Sink {
public:
    static constexpr GpsStatus STATUS_OK = GpsStatus::OK;
    static constexpr GpsStatus STATUS_GPSLOST = GpsStatus::GPSLOST;
    static constexpr GpsStatus STATUS_NOK = GpsStatus::NOK;

    static constexpr int NBSATMAX = 20; // satellites per table
    // Satellite tables, one per talker: GP, GL, GA, GB, BD, GQ, GN, then one for any other.
    static constexpr int NBTALKERS = 8;

    // Sentence kinds heard from the receiver, bits of sentencesSeen().
    static constexpr unsigned SENDS_GGA = 1, SENDS_RMC = 2, SENDS_GNS = 4, SENDS_VTG = 8, SENDS_ZDA = 16,
                              SENDS_GSV = 32;
    // "GGA, RMC, GSV" and, for a single-sentence receiver, what its fixes lack.
    static std::string describeSentences(unsigned sentences);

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
    // The stream has ended (end of a file, connection lost): the epochs still gathered or held
    // are completed with what arrived.
    void finishStream();
    // The sentence kinds heard since the stream began (SENDS_ bits); reading thread only
    // (copySatellites carries them to others).
    unsigned sentencesSeen() const { return mySentences; }

    // Dating (before the first sentences). A live receiver: a fix before its first date takes
    // this device's date. A recording: the day of its first epoch when known beforehand (read
    // ahead to its first date, or given by the user); kept across restart().
    void withDeviceDates(bool on) { hasDeviceDates = on; }
    void presumeFirstDay(std::chrono::sys_days day) { myDate.presume(day); }
    // The day of the stream's first epoch as the stream's first date gave it (read ahead).
    std::optional<std::chrono::sys_days> firstDay() const { return myDate.firstDay(); }

    // Counts since construction, reading thread only: sentences dropped for a field that is no
    // number or out of range; fixes posted without a date (0): none known, or one a track log
    // cannot hold (outside 2000 to 2099).
    std::uint64_t badSentences() const { return myBadSentences; }
    std::uint64_t undatedFixes() const { return myUndatedFixes; }
    std::uint64_t outOfRangeDates() const { return myOutOfRangeDates; }

    // Satellite table index of a two-letter talker.
    static int talkerIndex(char c0, char c1);
    // The fast reader of a GSV body's fields (GSVFieldReader).
    [[nodiscard]] static bool readGSVFields(const char* b, int first, int last, int (&out)[19]);

    // The last fix posted; reading thread only.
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
    using Handler = void (NMEADecoder::*)(const NMEASentenceFields& f, int talker);
    struct Dispatch {
        std::string_view identifier; // the sentence type after the two-letter talker
        Handler handler;
    };
    static const Dispatch DISPATCH[];

    void decodeGGA(const NMEASentenceFields& f, int talker);
    void decodeGNS(const NMEASentenceFields& f, int talker);
    void decodeRMC(const NMEASentenceFields& f, int talker);
    void decodeVTG(const NMEASentenceFields& f, int talker);
    void decodeZDA(const NMEASentenceFields& f, int talker);
    void decodeGSV(const NMEASentenceFields& f, int talker);

    // A GGA or GNS, whatever its form.
    struct PositionSentence {
        bool hasTime = false;
        double time = 0.0; // hhmmss.sss
        bool hasPosition = false;
        double lat = 0.0; // degrees
        double lon = 0.0; // degrees
        int quality = 0; // GGA quality; GNS modes mapped onto it
        int satellites = 0;
        double hdop = 0.0;
        double altitude = -1.0; // m above mean sea level, -1 not sent
        double geoid = -1.0; // m, -1 not sent
    };
    void takePosition(const PositionSentence& p, unsigned kind);
    // The fields GGA and GNS share after their fix quality (satellites, HDOP, altitude, and the
    // geoid separation at geoidAt); then the position is taken, unless a field, or an earlier
    // one (junk), was no value.
    void takeFixFields(const NMEASentenceFields& f, std::size_t geoidAt, PositionSentence& p, bool junk, unsigned kind);
    // The epoch of a sentence of time t, or null when it is out already.
    NMEAEpoch* epochAt(double t);
    void epochDone(const NMEAEpoch& e, unsigned sends) override;
    // Dates currentPoint: its epoch's own date, else the recording's, else the device's.
    void dateFix(const NMEAEpoch& e);
    void heard(unsigned kind);
    void bad() { ++myBadSentences; }
    void setStatus(GpsStatus s);
    // While the fix is lost the displays' clock keeps running on the previous position.
    void postTimeOnly(double time);
    void postPoint(const MeasuredPoint& point, GpsStatus s);

    std::atomic<GpsStatus>& status;
    std::atomic<ReceiverListener*> myListener{ nullptr };
    MeasuredPoint currentPoint;
    ReceiverEvent myPointEvent;
    ReceiverEvent myStatusEvent;
    double postedTime = -1.0; // time of the last point event, -1 none
    double myFixTime = -1.0; // time of the last fix posted, -1 none

    EpochAssembler myEpochs{ *this };
    RecordingDate myDate;
    bool hasDeviceDates = false;
    char myLastDateField[6] = {}; // the last RMC date read, and its day
    std::chrono::sys_days myLastDate{};
    bool isDeviceDated = false; // the last fix took the device's date (mySatellites.deviceDated)
    unsigned mySentences = 0; // SENDS_ bits heard since the stream began
    GpsStatus myPostedStatus = STATUS_NOK;
    std::uint64_t myBadSentences = 0;
    std::uint64_t myUndatedFixes = 0;
    std::uint64_t myOutOfRangeDates = 0;

    mutable std::mutex mySatelliteMutex;
    SatelliteTable mySatellites; // the shared copy, under mySatelliteMutex

    int vNMEAInt[19];
};

} // namespace roamtrace::gpsutils
