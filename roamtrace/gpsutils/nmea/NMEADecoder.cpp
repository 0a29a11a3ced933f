#include "roamtrace/gpsutils/nmea/NMEADecoder.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/nmea/GSVFieldReader.h"
#include "roamtrace/gpsutils/nmea/NMEAField.h"
#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/NMEASentenceFields.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

using State = NMEAField::State;

// Reads the fields of one sentence; a field that is junk marks the whole sentence bad (bits
// flipped on the line under a checksum that still matches), and it is dropped, as a bad
// checksum is, rather than recorded.
struct Strict {
    bool bad = false;
    bool operator()(State s)
    {
        bad = bad || s == State::Bad;
        return s == State::Value;
    }
};

// The most an altitude, a geoid separation (m), an HDOP or a speed (knots, km/h) may be: more
// is no receiver's value.
constexpr double kMaxAltitude = 1.0e6;
constexpr double kMaxDOP = 1.0e4;
constexpr double kMaxSpeed = 1.0e5;

// The latitude, N/S, longitude and E/W fields from index at: degrees, south and west
// negative; false when any of the four is empty.
bool readPosition(Strict& read, const NMEASentenceFields& f, std::size_t at, double& lat, double& lon)
{
    double ns = 0.0;
    double ew = 0.0;
    const bool hasLat = read(NMEAField::angle(f[at], 90.0, lat));
    const bool hasNS = read(NMEAField::hemisphere(f[at + 1], 'N', 'S', ns));
    const bool hasLon = read(NMEAField::angle(f[at + 2], 180.0, lon));
    const bool hasEW = read(NMEAField::hemisphere(f[at + 3], 'E', 'W', ew));
    lat *= ns;
    lon *= ew;
    return hasLat && hasNS && hasLon && hasEW;
}

// GGA qualities 1 (GPS) to 5 (float RTK) are fixes; 0 is none, 6 (estimated, dead reckoning),
// 7 (manual) and 8 (simulation) are no measured position.
bool isFixQuality(int quality)
{
    return quality >= 1 && quality <= 5;
}

// ddmmyy of a day a track log can hold (2000 to 2099), else 0.
std::int32_t ddmmyy(std::chrono::sys_days day)
{
    // Fix after fix falls on the same day.
    thread_local std::chrono::sys_days lastDay{};
    thread_local std::int32_t lastDate = 0; // of 1 January 1970, which lastDay holds: none
    if (day == lastDay) {
        return lastDate;
    }
    lastDay = day;
    lastDate = 0;
    const std::chrono::year_month_day ymd{ day };
    const int year = static_cast<int>(ymd.year());
    if (year < 2000 || year > 2099) {
        return 0;
    }
    lastDate =
        static_cast<std::int32_t>(static_cast<unsigned>(ymd.day()) * 10000 + static_cast<unsigned>(ymd.month()) * 100) +
        (year - 2000);
    return lastDate;
}

} // namespace

const NMEADecoder::Dispatch NMEADecoder::DISPATCH[] = {
    { "GGA", &NMEADecoder::decodeGGA },
    { "RMC", &NMEADecoder::decodeRMC },
    { "GSV", &NMEADecoder::decodeGSV },
    { "GNS", &NMEADecoder::decodeGNS },
    { "VTG", &NMEADecoder::decodeVTG },
    { "ZDA", &NMEADecoder::decodeZDA },
};

std::string NMEADecoder::describeSentences(unsigned sentences)
{
    static constexpr std::pair<unsigned, std::string_view> names[] = {
        { SENDS_GGA, "GGA" },
        { SENDS_GNS, "GNS" },
        { SENDS_RMC, "RMC" },
        { SENDS_VTG, "VTG" },
        { SENDS_ZDA, "ZDA" },
        { SENDS_GSV, "GSV" },
    };
    std::string out;
    for (const auto& [bit, name] : names) {
        if ((sentences & bit) != 0) {
            out += out.empty() ? "" : ", ";
            out += name;
        }
    }
    const bool position = (sentences & (SENDS_GGA | SENDS_GNS)) != 0;
    const bool rmc = (sentences & SENDS_RMC) != 0;
    if (rmc && !position) {
        out += " (no GGA: no altitude)";
    } else if (position && !rmc) {
        const bool zda = (sentences & SENDS_ZDA) != 0;
        const bool vtg = (sentences & SENDS_VTG) != 0;
        out += zda && vtg ? " (no RMC: date from ZDA)"
            : zda         ? " (no RMC: date from ZDA, no speed)"
            : vtg         ? " (no RMC, no ZDA: no date)"
                          : " (no RMC: no date, no speed)";
    }
    return out;
}

NMEADecoder::NMEADecoder(std::atomic<GpsStatus>& connectionStatus, const ReceiverSource* source)
    : status(connectionStatus), myPointEvent(source, ReceiverEvent::NEWPOINT),
      myStatusEvent(source, ReceiverEvent::STATUSCHANGED)
{
    constexpr std::ptrdiff_t cells = std::ptrdiff_t{ NBTALKERS } * NBSATMAX;
    std::fill(&vSatPRN[0][0], &vSatPRN[0][0] + cells, -1);
    std::fill(&vSatEl[0][0], &vSatEl[0][0] + cells, 0);
    std::fill(&vSatAz[0][0], &vSatAz[0][0] + cells, 0);
    std::fill(&vSatSNR[0][0], &vSatSNR[0][0] + cells, 0);
}

bool NMEADecoder::readGSVFields(const char* b, int first, int last, int (&out)[19])
{
    static_assert(GSVFieldReader::FIELDS == 19 && fGPGSV.size() == 19);
    return GSVFieldReader::read(b, first, last, out);
}

int NMEADecoder::talkerIndex(char c0, char c1)
{
    static constexpr std::string_view talkers[] = { "GP", "GL", "GA", "GB", "BD", "GQ", "GN" };
    for (int i = 0; i < NBTALKERS - 1; ++i) {
        if (talkers[i][0] == c0 && talkers[i][1] == c1) {
            return i;
        }
    }
    return NBTALKERS - 1;
}

std::size_t NMEADecoder::parseNMEAContent(const char* b, std::size_t len)
{
    return NMEALexer::parseNMEAContent(b, len, *this);
}

void NMEADecoder::analyseNMEAValues(const char* b, std::size_t first, std::size_t last)
{
    // Two talker letters, three of the type, a comma, then the fields. A body without a field
    // is malformed: it is dropped.
    if (last < first + 5 || b[first + 5] != ',') {
        return;
    }
    const std::string_view type(b + first + 2, 3);
    for (const Dispatch& d : DISPATCH) {
        if (d.identifier == type) {
            const NMEASentenceFields fields(b, static_cast<int>(first + 6), static_cast<int>(last));
            (this->*d.handler)(fields, talkerIndex(b[first], b[first + 1]));
            return;
        }
    }
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
// Fields: 0 UTC time, 1 latitude ddmm.mmmm, 2 N/S, 3 longitude dddmm.mmmm, 4 E/W, 5 fix
// quality, 6 satellites used, 7 HDOP, 8 altitude above mean sea level (m), 9 "M", 10 geoid
// separation (m), 11 "M", 12 age of differential data, 13 station.
void NMEADecoder::decodeGGA(const NMEASentenceFields& f, int /*talker*/)
{
    PositionSentence p;
    Strict read;
    double lat = 0.0, lon = 0.0;
    p.hasTime = read(NMEAField::timeOfDay(f[0], p.time));
    const bool position = readPosition(read, f, 1, lat, lon);
    read(NMEAField::integer(f[5], 0, 99, p.quality));
    p.hasPosition = position;
    p.lat = lat;
    p.lon = lon;
    takeFixFields(f, 10, p, read.bad, SENDS_GGA);
}

// $GNGNS,074155.799,3114.8770,N,12135.2463,E,ANNA,05,1.3,156.9,8.3,,0000*52
// Fields: 0 UTC time, 1 latitude, 2 N/S, 3 longitude, 4 E/W, 5 one mode letter per
// constellation (A autonomous, D differential, P precise, R RTK, F float RTK, E estimated,
// N none...), 6 satellites used, 7 HDOP, 8 altitude above mean sea level (m), 9 geoid
// separation (m). The multi-constellation GGA: its modes become a GGA quality.
void NMEADecoder::decodeGNS(const NMEASentenceFields& f, int /*talker*/)
{
    PositionSentence p;
    Strict read;
    double lat = 0.0, lon = 0.0;
    p.hasTime = read(NMEAField::timeOfDay(f[0], p.time));
    const bool position = readPosition(read, f, 1, lat, lon);
    for (const char m : f[5]) {
        static constexpr std::string_view fixModes = "ADPRF"; // qualities 1 to 5
        if (const std::size_t q = fixModes.find(m); q != std::string_view::npos) {
            p.quality = static_cast<int>(q) + 1;
            break;
        }
        if (m == 'E') {
            p.quality = 6;
        }
    }
    p.hasPosition = position;
    p.lat = lat;
    p.lon = lon;
    takeFixFields(f, 9, p, read.bad, SENDS_GNS);
}

void NMEADecoder::takeFixFields(
    const NMEASentenceFields& f, std::size_t geoidAt, PositionSentence& p, bool junk, unsigned kind)
{
    Strict read{ junk };
    read(NMEAField::integer(f[6], 0, 999, p.satellites));
    read(NMEAField::decimal(f[7], 0.0, kMaxDOP, p.hdop));
    read(NMEAField::decimal(f[8], -kMaxAltitude, kMaxAltitude, p.altitude));
    read(NMEAField::decimal(f[geoidAt], -kMaxAltitude, kMaxAltitude, p.geoid));
    if (read.bad) {
        bad();
        return;
    }
    takePosition(p, kind);
}

void NMEADecoder::takePosition(const PositionSentence& p, unsigned kind)
{
    heard(kind);
    NMEAEpoch* e = p.hasTime ? epochAt(p.time) : nullptr;
    {
        std::lock_guard lock(mySatelliteMutex);
        mySatellites.fixQuality = p.quality;
        mySatellites.satellitesUsed = p.satellites;
    }
    const bool fix = isFixQuality(p.quality) && p.hasPosition;
    if (fix && status.load() == STATUS_GPSLOST) {
        setStatus(STATUS_OK);
    } else if (!fix && !isFixQuality(p.quality)) {
        if (status.load() == STATUS_OK) {
            setStatus(STATUS_GPSLOST);
        } else if (p.hasTime) {
            postTimeOnly(p.time);
        }
    }
    if (e == nullptr) {
        return;
    }
    if (fix && !e->hasPosition) {
        e->hasPosition = true;
        e->lat = p.lat;
        e->lon = p.lon;
        e->altitude = p.altitude;
        e->geoid = p.geoid;
        e->satellites = p.satellites;
        e->hdop = p.hdop;
    }
    myEpochs.arrived(*e, NMEAEpoch::POSITION);
}

// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66
// Fields: 0 UTC time, 1 status (A valid, V void), 2 latitude, 3 N/S, 4 longitude, 5 E/W,
// 6 speed over ground (knots), 7 course over ground (degrees true), 8 date ddmmyy, 9 magnetic
// variation, 10 its E/W, 11 mode, 12 navigation status. The position is the fix's only for a
// receiver that sends no GGA.
void NMEADecoder::decodeRMC(const NMEASentenceFields& f, int /*talker*/)
{
    Strict read;
    double t = 0.0, lat = 0.0, lon = 0.0, knots = -1.0, course = -1.0;
    std::chrono::sys_days day{};
    const bool hasTime = read(NMEAField::timeOfDay(f[0], t));
    const std::string_view valid = f[1];
    const bool position = readPosition(read, f, 2, lat, lon);
    const bool hasSpeed = read(NMEAField::decimal(f[6], 0.0, kMaxSpeed, knots));
    // An empty course is not a course of 0: a receiver standing still leaves it empty.
    const bool hasCourse = read(NMEAField::decimal(f[7], 0.0, 360.0, course));
    // The same date sentence after sentence: read once.
    const std::string_view dateField = f[8];
    const bool sameDate = dateField.size() == 6 && dateField == std::string_view(myLastDateField, 6);
    const bool hasDate = sameDate || read(NMEAField::date(dateField, day));
    if (sameDate) {
        day = myLastDate;
    } else if (hasDate) {
        std::copy(dateField.begin(), dateField.end(), myLastDateField);
        myLastDate = day;
    }
    if (read.bad || (valid != "A" && valid != "V" && !valid.empty())) {
        bad();
        return;
    }
    heard(SENDS_RMC);
    NMEAEpoch* e = hasTime ? epochAt(t) : nullptr;
    if (valid != "A") {
        if (status.load() == STATUS_OK) {
            setStatus(STATUS_GPSLOST);
        }
    } else if (hasTime && status.load() == STATUS_GPSLOST) {
        setStatus(STATUS_OK);
    }
    if (e == nullptr) {
        return;
    }
    if (valid == "A" && !e->hasRMC) {
        e->hasRMC = true;
        e->hasRMCPosition = position;
        e->rmcLat = lat;
        e->rmcLon = lon;
        e->rmcSpeed = hasSpeed ? knots * Converters::KILOMETERSPERNAUTICMILES : -1.0;
        e->rmcCourse = hasCourse ? course : -1.0;
        e->hasRMCDate = hasDate;
        e->rmcDate = day;
        if (hasDate) {
            myDate.dated(day, e->crossings);
        }
    }
    myEpochs.arrived(*e, NMEAEpoch::RMC);
}

// $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25
// Fields: 0 course over ground (degrees true), 1 "T", 2 magnetic course, 3 "M", 4 speed (knots),
// 5 "N", 6 speed (km/h), 7 "K", 8 mode (N: not valid). No time: it belongs to the epoch it
// arrives in (EpochAssembler), and gives speed and course to a receiver that sends no RMC.
void NMEADecoder::decodeVTG(const NMEASentenceFields& f, int /*talker*/)
{
    if (f[1] != "T") {
        return; // the form before NMEA 2.3, without its letters: not read
    }
    Strict read;
    double course = -1.0, knots = -1.0, kmh = -1.0;
    const bool hasCourse = read(NMEAField::decimal(f[0], 0.0, 360.0, course));
    const bool hasKnots = read(NMEAField::decimal(f[4], 0.0, kMaxSpeed, knots));
    const bool hasKmh = read(NMEAField::decimal(f[6], 0.0, kMaxSpeed, kmh));
    if (read.bad) {
        bad();
        return;
    }
    heard(SENDS_VTG);
    NMEAEpoch& e = myEpochs.epochOfVTG();
    if (f[8] != "N" && (hasCourse || hasKnots || hasKmh)) {
        e.hasVTG = true;
        e.vtgCourse = hasCourse ? course : -1.0;
        e.vtgSpeed = hasKmh ? kmh : hasKnots ? knots * Converters::KILOMETERSPERNAUTICMILES : -1.0;
    }
    myEpochs.arrived(e, NMEAEpoch::VTG);
}

// $GPZDA,130711,01,06,2011,01,00*49
// Fields: 0 UTC time, 1 day, 2 month, 3 year (four digits), 4 and 5 the local zone. Dates the
// recording, and with it the fixes of a receiver that sends no RMC.
void NMEADecoder::decodeZDA(const NMEASentenceFields& f, int /*talker*/)
{
    Strict read;
    double t = 0.0;
    int day = 0, month = 0, year = 0;
    const bool hasTime = read(NMEAField::timeOfDay(f[0], t));
    const bool hasDay = read(NMEAField::integer(f[1], 1, 31, day));
    const bool hasMonth = read(NMEAField::integer(f[2], 1, 12, month));
    const bool hasYear = read(NMEAField::integer(f[3], 1000, 9999, year));
    const bool hasDate = hasDay && hasMonth && hasYear;
    const std::chrono::year_month_day ymd{ std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
        std::chrono::day(static_cast<unsigned>(day)) };
    if (read.bad || (hasDate && !ymd.ok())) {
        bad();
        return;
    }
    heard(SENDS_ZDA);
    NMEAEpoch* e = hasTime ? epochAt(t) : nullptr;
    if (e == nullptr) {
        return;
    }
    if (hasDate && !e->hasZDADate) {
        e->hasZDADate = true;
        e->zdaDate = std::chrono::sys_days(ymd);
        myDate.dated(e->zdaDate, e->crossings);
    }
    myEpochs.arrived(*e, NMEAEpoch::ZDA);
}

// $GPGSV,3,1,10,16,74,173,27,23,42,310,21,31,40,066,23,32,39,218,22*7F
// Fields: 0 number of messages, 1 message number m, 2 satellites in view v, then up to four
// groups of PRN, elevation, azimuth and SNR. Each talker has its own table, so that one
// constellation's first message does not wipe another's satellites.
void NMEADecoder::decodeGSV(const NMEASentenceFields& f, int talker)
{
    if (!GSVFieldReader::read(f.bytes, f.first, f.last, vNMEAInt)) {
        std::fill(std::begin(vNMEAInt), std::end(vNMEAInt), 0);
        Converters::parseCSVSentence(fGPGSV, std::span<const char>(f.bytes, static_cast<std::size_t>(f.last) + 1),
            f.first, f.last, {}, vNMEAInt, {});
    }
    if ((mySentences & SENDS_GSV) == 0) {
        heard(SENDS_GSV);
    }
    const std::int64_t m = vNMEAInt[1];
    const std::int64_t v = vNMEAInt[2];
    if (m == 1) {
        std::fill(std::begin(vSatPRN[talker]), std::end(vSatPRN[talker]), -1);
    }
    const std::int64_t k = std::min<std::int64_t>(4, v - 4 * (m - 1));
    for (std::int64_t j = 0; j < k; ++j) {
        const std::int64_t slot = 4 * (m - 1) + j;
        if (slot < 0 || slot >= NBSATMAX) {
            continue;
        }
        const int* group = &vNMEAInt[3 + 4 * j];
        vSatPRN[talker][slot] = group[0];
        vSatEl[talker][slot] = group[1];
        vSatAz[talker][slot] = group[2];
        vSatSNR[talker][slot] = group[3];
    }
    // One talker's table to the shared copy, each message (a cycle may end early).
    std::lock_guard lock(mySatelliteMutex);
    auto& shared = mySatellites.talkers[static_cast<std::size_t>(talker)];
    for (std::size_t i = 0; i < shared.size(); ++i) {
        shared[i] = { vSatPRN[talker][i], vSatEl[talker][i], vSatAz[talker][i], vSatSNR[talker][i] };
    }
}

static_assert(SatelliteTable::TALKERS == NMEADecoder::NBTALKERS && SatelliteTable::SLOTS == NMEADecoder::NBSATMAX);

void NMEADecoder::copySatellites(SatelliteTable& out) const
{
    std::lock_guard lock(mySatelliteMutex);
    out = mySatellites;
}

NMEAEpoch* NMEADecoder::epochAt(double t)
{
    return myEpochs.epochAt(t, myDate.enter(t));
}

void NMEADecoder::epochDone(const NMEAEpoch& e, unsigned sends)
{
    const bool position = (sends & NMEAEpoch::POSITION) != 0;
    const bool rmc = (sends & NMEAEpoch::RMC) != 0;
    // What makes a fix depends on what the receiver sends.
    const bool paired = position && rmc;
    if (paired ? !(e.hasPosition && e.hasRMC) : rmc ? !(e.hasRMC && e.hasRMCPosition) : !(position && e.hasPosition)) {
        return;
    }
    if (e.time == myFixTime) {
        return; // a stream that went back to the time of the fix just posted: it is out already
    }
    myFixTime = e.time;
    currentPoint.initialise();
    if (position) {
        currentPoint.lat = e.lat;
        currentPoint.lon = e.lon;
        currentPoint.altSeaLevel = e.altitude;
        currentPoint.altGeoid = e.geoid;
        currentPoint.satsInSolution = e.satellites;
        currentPoint.hDOP = e.hdop;
    } else {
        currentPoint.lat = e.rmcLat;
        currentPoint.lon = e.rmcLon;
        currentPoint.altSeaLevel = -1.0;
    }
    currentPoint.speed = rmc ? e.rmcSpeed : e.vtgSpeed;
    currentPoint.heading = rmc ? e.rmcCourse : e.vtgCourse;
    currentPoint.time = e.time;
    dateFix(e);
    postPoint(currentPoint, status.load() == STATUS_NOK ? STATUS_NOK : STATUS_OK);
}

void NMEADecoder::dateFix(const NMEAEpoch& e)
{
    const std::optional<std::chrono::sys_days> day = e.hasRMCDate ? std::optional(e.rmcDate)
        : e.hasZDADate                                            ? std::optional(e.zdaDate)
                                                                  : myDate.dayOf(e.crossings);
    bool fromDevice = false;
    if (day) {
        currentPoint.date = ddmmyy(*day);
        myOutOfRangeDates += currentPoint.date == 0 ? 1 : 0;
    } else if (hasDeviceDates) {
        fromDevice = true; // initialise() gave the device's date; a fix just after midnight UTC
            // may take the day before's time with today's date, as it always did
    } else {
        currentPoint.date = 0;
        ++myUndatedFixes;
    }
    currentPoint.computeTime();
    if (fromDevice != isDeviceDated) {
        isDeviceDated = fromDevice;
        std::lock_guard lock(mySatelliteMutex);
        mySatellites.deviceDated = fromDevice;
    }
}

void NMEADecoder::heard(unsigned kind)
{
    myEpochs.heard(kind == SENDS_GGA || kind == SENDS_GNS ? NMEAEpoch::POSITION
            : kind == SENDS_RMC                           ? NMEAEpoch::RMC
            : kind == SENDS_VTG                           ? NMEAEpoch::VTG
            : kind == SENDS_ZDA                           ? NMEAEpoch::ZDA
                                                          : 0U);
    if ((mySentences & kind) == kind) {
        return;
    }
    mySentences |= kind;
    std::lock_guard lock(mySatelliteMutex);
    mySatellites.sentences = mySentences;
}

void NMEADecoder::finishStream()
{
    myEpochs.finish();
}

void NMEADecoder::setStatus(GpsStatus s)
{
    status.store(s);
    postStatusEvent();
}

void NMEADecoder::postStatusEvent()
{
    myPostedStatus = status.load();
    ReceiverListener* l = myListener.load();
    if (l == nullptr) {
        return;
    }
    myStatusEvent.status = myPostedStatus;
    myStatusEvent.point = currentPoint;
    l->onEvent(myStatusEvent);
}

void NMEADecoder::postTimeOnly(double time)
{
    if (time == postedTime) {
        return; // another talker's copy
    }
    currentPoint.time = time;
    currentPoint.computeTime();
    postPoint(currentPoint, status.load());
}

void NMEADecoder::postPoint(const MeasuredPoint& point, GpsStatus s)
{
    postedTime = point.time;
    ReceiverListener* l = myListener.load();
    if (l == nullptr) {
        return;
    }
    myPointEvent.status = s;
    myPointEvent.point = point;
    l->onEvent(myPointEvent);
}

void NMEADecoder::restart()
{
    postedTime = -1.0;
    myFixTime = -1.0;
    myEpochs.restart();
    myDate.restart();
    mySentences = 0;
    std::lock_guard lock(mySatelliteMutex);
    mySatellites.sentences = 0;
}

} // namespace roamtrace::gpsutils
