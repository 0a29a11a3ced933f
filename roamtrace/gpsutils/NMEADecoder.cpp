#include "roamtrace/gpsutils/NMEADecoder.h"

#include "roamtrace/gpsutils/Converters.h"
#include "roamtrace/gpsutils/NMEALexer.h"
#include "roamtrace/gpsutils/ReceiverListener.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace roamtrace::gpsutils {

const NMEADecoder::Dispatch NMEADecoder::DISPATCH[] = {
    {"GGA", &NMEADecoder::decodeGGA},
    {"RMC", &NMEADecoder::decodeRMC},
    {"GSV", &NMEADecoder::decodeGSV},
};

NMEADecoder::NMEADecoder(std::atomic<int>& connectionStatus, const SerialGPSConnection* source)
    : status(connectionStatus), myPointEvent(source, ReceiverEvent::NEWPOINT),
      myStatusEvent(source, ReceiverEvent::STATUSCHANGED)
{
    std::fill(&vSatPRN[0][0], &vSatPRN[0][0] + NBTALKERS * NBSATMAX, -1);
    std::fill(&vSatEl[0][0], &vSatEl[0][0] + NBTALKERS * NBSATMAX, 0);
    std::fill(&vSatAz[0][0], &vSatAz[0][0] + NBTALKERS * NBSATMAX, 0);
    std::fill(&vSatSNR[0][0], &vSatSNR[0][0] + NBTALKERS * NBSATMAX, 0);
}

int NMEADecoder::talkerIndex(char c0, char c1)
{
    static constexpr std::string_view talkers[] = {"GP", "GL", "GA", "GB", "BD", "GQ", "GN"};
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
    // is malformed: it is dropped rather than decoded from the slots of an earlier sentence.
    if (last < first + 5 || b[first + 5] != ',') {
        return;
    }
    const std::string_view type(b + first + 2, 3);
    for (const Dispatch& d : DISPATCH) {
        if (d.identifier == type) {
            (this->*d.handler)(b, static_cast<int>(first + 6), static_cast<int>(last),
                               talkerIndex(b[first], b[first + 1]));
            return;
        }
    }
}

void NMEADecoder::parseFields(std::string_view code, const char* b, int first, int last)
{
    // Fresh slots for every sentence: a truncated sentence then reads as empty fields instead of
    // the values of the previous one (which would forge a fix with an old position).
    std::fill(std::begin(vNMEAVal), std::end(vNMEAVal), 0.0);
    std::fill(std::begin(vNMEAInt), std::end(vNMEAInt), 0);
    std::fill(std::begin(vNMEACar), std::end(vNMEACar), ' ');
    Converters::parseCSVSentence(code, std::span<const char>(b, static_cast<std::size_t>(last) + 1), first,
                                 last, vNMEAVal, vNMEAInt, vNMEACar);
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
// Values: 0 UTC time, 1 latitude ddmm.mmmm, 2 longitude dddmm.mmmm, 3 HDOP, 4 altitude above
// mean sea level (m), 5 geoid separation (m), 6 age of differential data. Characters: 0 N/S,
// 1 E/W, 2 and 3 the units "M". Integers: 0 fix quality, 1 satellites used, 2 station.
void NMEADecoder::decodeGGA(const char* b, int first, int last, int /*talker*/)
{
    parseFields(fGPGGA, b, first, last);
    const double t = vNMEAVal[0];
    if (vNMEAInt[0] != 0) {
        if (status.load() == STATUS_GPSLOST) {
            setStatus(STATUS_OK);
        }
        if (currentPoint.time != t) {
            beginFix(t);
        }
        const double latDeg = Converters::nMEA2Deg(vNMEAVal[1]);
        const double lonDeg = Converters::nMEA2Deg(vNMEAVal[2]);
        currentPoint.lat = vNMEACar[0] == 'S' ? -latDeg : latDeg;
        currentPoint.lon = vNMEACar[1] == 'W' ? -lonDeg : lonDeg;
        currentPoint.myX = GeoPoint::dummyCoord; // the Cartesian form follows the new position
        currentPoint.satsInSolution = vNMEAInt[1];
        currentPoint.hDOP = vNMEAVal[3];
        currentPoint.altSeaLevel = vNMEAVal[4];
        currentPoint.altGeoid = vNMEAVal[5];
        hasGGA = true;
        if (hasRMC) {
            postPoint();
        }
        return;
    }
    // No fix: the clock keeps running on the previous position.
    if (currentPoint.time != t) {
        hasGGA = false;
        hasRMC = false;
    }
    currentPoint.time = t;
    currentPoint.computeTime();
    if (status.load() == STATUS_OK) {
        setStatus(STATUS_GPSLOST);
    } else {
        postPoint();
    }
}

// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66
// Values: 0 UTC time, 1 latitude, 2 longitude, 3 speed over ground (knots), 4 course over ground
// (degrees true), 5 magnetic variation, 6 its letter (unused). Characters: 0 status (A valid,
// V void), 1 N/S, 2 E/W, 3 mode. Integers: 0 date ddmmyy. The position comes from GGA only.
void NMEADecoder::decodeRMC(const char* b, int first, int last, int /*talker*/)
{
    parseFields(fGPRMC, b, first, last);
    if (vNMEACar[0] == 'V') {
        if (status.load() == STATUS_OK) {
            setStatus(STATUS_GPSLOST);
        }
        return;
    }
    if (status.load() == STATUS_GPSLOST) {
        setStatus(STATUS_OK);
    }
    const double t = vNMEAVal[0];
    if (currentPoint.time != t) {
        beginFix(t);
    }
    currentPoint.speed = vNMEAVal[3] * Converters::KILOMETERSPERNAUTICMILES;
    currentPoint.heading = vNMEAVal[4];
    currentPoint.date = vNMEAInt[0];
    currentPoint.computeTime();
    hasRMC = true;
    if (hasGGA) {
        postPoint();
    }
}

// $GPGSV,3,1,10,16,74,173,27,23,42,310,21,31,40,066,23,32,39,218,22*7F
// Integers: 0 number of messages, 1 message number m, 2 satellites in view v, then up to four
// groups of PRN, elevation, azimuth and SNR. Each talker has its own table, so that one
// constellation's first message does not wipe another's satellites.
void NMEADecoder::decodeGSV(const char* b, int first, int last, int talker)
{
    parseFields(fGPGSV, b, first, last);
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
}

void NMEADecoder::beginFix(double time)
{
    currentPoint.initialise();
    currentPoint.time = time;
    currentPoint.computeTime();
    hasGGA = false;
    hasRMC = false;
}

void NMEADecoder::setStatus(int s)
{
    status.store(s);
    postStatusEvent();
}

void NMEADecoder::postStatusEvent()
{
    ReceiverListener* l = myListener.load();
    if (l == nullptr) {
        return;
    }
    myStatusEvent.status = status.load();
    myStatusEvent.point = currentPoint;
    l->onEvent(myStatusEvent);
}

void NMEADecoder::postPoint()
{
    if (currentPoint.time == postedTime) {
        return; // this time is out already (another talker's copy)
    }
    postedTime = currentPoint.time;
    ReceiverListener* l = myListener.load();
    if (l == nullptr) {
        return;
    }
    myPointEvent.status = status.load();
    myPointEvent.point = currentPoint;
    l->onEvent(myPointEvent);
}

void NMEADecoder::restart()
{
    postedTime = -1.0;
}

} // namespace roamtrace::gpsutils
