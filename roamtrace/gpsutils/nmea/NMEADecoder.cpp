#include "roamtrace/gpsutils/nmea/NMEADecoder.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/nmea/NMEALexer.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <span>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

constexpr std::size_t slotsOf(std::string_view code, char letter)
{
    std::size_t n = 0;
    for (const char c : code) {
        n += c == letter ? 1 : 0;
    }
    return n;
}

constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;
constexpr std::uint64_t kZeros = 0x3030303030303030ull; // "00000000"

// Bit i set when p[i] is c, for i < n <= 64.
[[gnu::always_inline]] inline std::uint64_t charBits(const char* p, std::size_t n, char c)
{
    const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(c);
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t x = w ^ pattern;
        const std::uint64_t zero = ~(((x & kLows) + kLows) | x) & kHighs; // exact, per byte
        bits |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << i;     // one bit per byte
    }
    for (; i < n; ++i) {
        bits |= static_cast<std::uint64_t>(p[i] == c) << i;
    }
    return bits;
}

// The value of the len (<= 8) bytes before end as decimal digits, read at once with the bytes
// before them (the 8 bytes before end must be readable); their high bits land in bad when any
// of the len is not a digit.
[[gnu::always_inline]] inline std::uint32_t digitsValue(const char* end, std::size_t len, std::uint64_t& bad)
{
    if (len <= 4) {
        // Most fields (elevations, azimuths, SNRs): the same in four lanes.
        std::uint32_t w = 0;
        std::memcpy(&w, end - 4, 4);
        // The digits behind leading "0"s in place of the bytes before them: "0123".
        const auto keep = static_cast<std::uint32_t>(~0ull << (8 * (4 - len)));
        const std::uint32_t y = (w & keep) | (0x30303030u & ~keep);
        bad |= ((y + 0x46464646u) | (y - 0x30303030u)) & 0x80808080u;
        std::uint32_t v = y - 0x30303030u;
        v = v * 10 + (v >> 8);                                   // 10 d0 + d1, 10 d2 + d3
        return ((v & 0x00FF00FFu) * (1 + (100u << 16))) >> 16; // 100 (10 d0 + d1) + 10 d2 + d3
    }
    std::uint64_t w = 0;
    std::memcpy(&w, end - 8, 8);
    const std::uint64_t keep = ~0ull << (8 * (8 - len)); // len 5..8: a shift of 0..24
    const std::uint64_t y = (w & keep) | (kZeros & ~keep);
    bad |= ((y + 0x4646464646464646ull) | (y - kZeros)) & kHighs;
    std::uint64_t v = y - kZeros;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
         + (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
        >> 32;
    return static_cast<std::uint32_t>(v);
}

// Reads b[first..last] as comma-separated unsigned decimal integers into out[0..n), exactly as
// Converters::parseCSVSentence does with a code of n "I"s into fresh zero slots, and returns
// true; false, with out unspecified, when that reader must decide (a field of anything but up
// to 8 digits, a long body). The comma positions come first, as bits, so that the fields are
// read independently of one another, eight bytes at a time: a satellite message is some sixty
// bytes of short fields, whose ends a byte loop mispredicts or waits on, field after field.
// A field is read as the eight bytes that end with it; the fields start at least seven bytes
// into b (after "$", talker, type and comma), so those reads stay inside b.
template <std::size_t n>
[[nodiscard]] bool readDigitFields(const char* b, int first, int last, int* out)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    }
    if (first < 7 || first > last + 1 || last - first >= 62) {
        return false;
    }
    const auto len = static_cast<std::size_t>(last - first + 1);
    const char* body = b + first;
    std::uint64_t ends = charBits(body, len, ',') | (1ull << len); // the body's end closes the last
    std::uint64_t bad = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (start > len) {
            out[i] = 0; // the body has fewer fields
            continue;
        }
        const auto end = static_cast<std::size_t>(std::countr_zero(ends));
        ends &= ends - 1;
        if (end - start > 8) {
            return false;
        }
        out[i] = static_cast<int>(digitsValue(body + end, end - start, bad));
        start = end + 1;
    }
    return bad == 0;
}

// Field checks: a sentence with a value no receiver sends (bits flipped on the line under a
// checksum that still matches) is dropped whole, as a bad checksum is, rather than recorded.

// hhmmss.ss; an empty field reads as 0, midnight. A second of 60 is a leap second.
bool isTimeOfDay(double t)
{
    if (!(t >= 0.0 && t < 240000.0)) {
        return false;
    }
    const double hours = std::floor(t / 10000.0);
    const double minutes = std::floor((t - hours * 10000.0) / 100.0);
    return minutes < 60.0 && t - hours * 10000.0 - minutes * 100.0 < 61.0;
}

// ddmmyy; 0 (an empty field) leaves the date unknown.
bool isDate(int d)
{
    if (d == 0) {
        return true;
    }
    const int day = d / 10000;
    const int month = d / 100 % 100;
    return d > 0 && d < 1000000 && day >= 1 && day <= 31 && month >= 1 && month <= 12;
}

// ddmm.mmmm or dddmm.mmmm, unsigned (the hemisphere is a field of its own), at most maxDegrees.
bool isNMEAAngle(double v, double maxDegrees)
{
    if (!(v >= 0.0)) {
        return false;
    }
    const double degrees = std::floor(v / 100.0);
    return v - degrees * 100.0 < 60.0 && Converters::nMEA2Deg(v) <= maxDegrees;
}

bool isHemisphere(char c, char positive, char negative)
{
    return c == positive || c == negative || c == ' ';
}

// Field index (from 0) of the comma-separated fields b[first..last]; empty past the last.
std::string_view fieldAt(const char* b, int first, int last, int index)
{
    const std::string_view body(b + first, static_cast<std::size_t>(std::max(0, last - first + 1)));
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const std::size_t comma = body.find(',', start);
        if (comma == std::string_view::npos) {
            return {};
        }
        start = comma + 1;
    }
    const std::size_t end = std::min(body.find(',', start), body.size());
    return body.substr(start, end - start);
}

// A field read as the parse slots read a number ("V"); 0 when empty.
double numberOf(std::string_view field)
{
    if (field.empty()) {
        return 0.0;
    }
    double value[1] = {0.0};
    int unusedInt[1] = {0};
    char unusedChar[1] = {' '};
    Converters::parseCSVSentence("V", std::span<const char>(field.data(), field.size()), 0,
                                 static_cast<int>(field.size()) - 1, value, unusedInt, unusedChar);
    return value[0];
}

// GGA qualities 1 (GPS) to 5 (float RTK) are fixes; 0 is none, 6 (estimated, dead reckoning),
// 7 (manual) and 8 (simulation) are no measured position.
bool isFixQuality(int quality)
{
    return quality >= 1 && quality <= 5;
}

} // namespace

const NMEADecoder::Dispatch NMEADecoder::DISPATCH[] = {
    {"GGA", &NMEADecoder::decodeGGA}, {"RMC", &NMEADecoder::decodeRMC}, {"GSV", &NMEADecoder::decodeGSV},
    {"GNS", &NMEADecoder::decodeGNS}, {"VTG", &NMEADecoder::decodeVTG}, {"ZDA", &NMEADecoder::decodeZDA},
};

std::string NMEADecoder::describeSentences(unsigned sentences)
{
    static constexpr std::pair<unsigned, std::string_view> names[] = {
        {SENDS_GGA, "GGA"}, {SENDS_GNS, "GNS"}, {SENDS_RMC, "RMC"},
        {SENDS_VTG, "VTG"}, {SENDS_ZDA, "ZDA"}, {SENDS_GSV, "GSV"},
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
        out += (sentences & SENDS_ZDA) != 0 ? " (no RMC: date from ZDA" : " (no RMC: date from the clock";
        out += (sentences & SENDS_VTG) != 0 ? ")" : ", no speed)";
    }
    return out;
}

NMEADecoder::NMEADecoder(std::atomic<GpsStatus>& connectionStatus, const ReceiverSource* source)
    : status(connectionStatus), myPointEvent(source, ReceiverEvent::NEWPOINT),
      myStatusEvent(source, ReceiverEvent::STATUSCHANGED)
{
    std::fill(&vSatPRN[0][0], &vSatPRN[0][0] + NBTALKERS * NBSATMAX, -1);
    std::fill(&vSatEl[0][0], &vSatEl[0][0] + NBTALKERS * NBSATMAX, 0);
    std::fill(&vSatAz[0][0], &vSatAz[0][0] + NBTALKERS * NBSATMAX, 0);
    std::fill(&vSatSNR[0][0], &vSatSNR[0][0] + NBTALKERS * NBSATMAX, 0);
}

bool NMEADecoder::readGSVFields(const char* b, int first, int last, int (&out)[19])
{
    static_assert(fGPGSV.size() == 19);
    return readDigitFields<19>(b, first, last, out);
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

template <const std::string_view& code>
void NMEADecoder::parseFields(const char* b, int first, int last)
{
    // Fresh slots for every sentence: a truncated sentence then reads as empty fields instead of
    // the values of the previous one (which would forge a fix with an old position). Only the
    // slots that the code fills are read afterwards.
    constexpr std::size_t nVal = std::min<std::size_t>(slotsOf(code, 'V'), NBSLOTS);
    constexpr std::size_t nInt = std::min<std::size_t>(slotsOf(code, 'I'), NBSLOTS);
    constexpr std::size_t nCar = std::min<std::size_t>(slotsOf(code, 'C'), NBSLOTS);
    std::fill_n(vNMEAVal, nVal, 0.0);
    std::fill_n(vNMEAInt, nInt, 0);
    std::fill_n(vNMEACar, nCar, ' ');
    Converters::parseCSVSentence(code, std::span<const char>(b, static_cast<std::size_t>(last) + 1), first,
                                 last, vNMEAVal, vNMEAInt, vNMEACar);
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
// Values: 0 UTC time, 1 latitude ddmm.mmmm, 2 longitude dddmm.mmmm, 3 HDOP, 4 altitude above
// mean sea level (m), 5 geoid separation (m), 6 age of differential data. Characters: 0 N/S,
// 1 E/W, 2 and 3 the units "M". Integers: 0 fix quality, 1 satellites used, 2 station.
void NMEADecoder::decodeGGA(const char* b, int first, int last, int /*talker*/)
{
    parseFields<fGPGGA>(b, first, last);
    PositionFix f;
    f.time = vNMEAVal[0];
    f.lat = vNMEAVal[1];
    f.lon = vNMEAVal[2];
    f.ns = vNMEACar[0];
    f.ew = vNMEACar[1];
    f.quality = vNMEAInt[0];
    f.satellites = vNMEAInt[1];
    f.hdop = vNMEAVal[3];
    // Some receivers leave the altitude empty, which reads as 0: only then is the field looked at.
    f.altitude = vNMEAVal[4] == 0.0 && fieldAt(b, first, last, 8).empty() ? -1.0 : vNMEAVal[4];
    f.geoid = vNMEAVal[5];
    if (isTimeOfDay(f.time)) {
        heard(SENDS_GGA);
        takePositionFix(f);
    }
}

// $GNGNS,074155.799,3114.8770,N,12135.2463,E,ANNA,05,1.3,156.9,8.3,,0000*52
// Fields: 0 UTC time, 1 latitude, 2 N/S, 3 longitude, 4 E/W, 5 one mode letter per
// constellation (A autonomous, D differential, P precise, R RTK, F float RTK, E estimated,
// N none...), 6 satellites used, 7 HDOP, 8 altitude above mean sea level (m), 9 geoid
// separation (m). The multi-constellation GGA: its modes become a GGA quality.
void NMEADecoder::decodeGNS(const char* b, int first, int last, int /*talker*/)
{
    PositionFix f;
    f.time = numberOf(fieldAt(b, first, last, 0));
    f.lat = numberOf(fieldAt(b, first, last, 1));
    f.lon = numberOf(fieldAt(b, first, last, 3));
    const std::string_view ns = fieldAt(b, first, last, 2);
    const std::string_view ew = fieldAt(b, first, last, 4);
    f.ns = ns.size() == 1 ? ns[0] : ns.empty() ? ' ' : '?';
    f.ew = ew.size() == 1 ? ew[0] : ew.empty() ? ' ' : '?';
    f.quality = 0;
    for (const char m : fieldAt(b, first, last, 5)) {
        static constexpr std::string_view fixModes = "ADPRF"; // qualities 1 to 5
        if (const std::size_t q = fixModes.find(m); q != std::string_view::npos) {
            f.quality = static_cast<int>(q) + 1;
            break;
        }
        if (m == 'E') {
            f.quality = 6;
        }
    }
    f.satellites = Converters::toInt(numberOf(fieldAt(b, first, last, 6)));
    f.hdop = numberOf(fieldAt(b, first, last, 7));
    const std::string_view alt = fieldAt(b, first, last, 8);
    f.altitude = alt.empty() ? -1.0 : numberOf(alt);
    f.geoid = numberOf(fieldAt(b, first, last, 9));
    if (isTimeOfDay(f.time) && !fieldAt(b, first, last, 0).empty()) {
        heard(SENDS_GNS);
        takePositionFix(f);
    }
}

void NMEADecoder::takePositionFix(const PositionFix& f)
{
    const double t = f.time;
    enterEpoch(t);
    myEpochGGA = true;
    {
        std::lock_guard lock(mySatelliteMutex);
        mySatellites.fixQuality = f.quality;
        mySatellites.satellitesUsed = f.satellites;
    }
    if (isFixQuality(f.quality)) {
        if (!isNMEAAngle(f.lat, 90.0) || !isNMEAAngle(f.lon, 180.0) || !isHemisphere(f.ns, 'N', 'S')
            || !isHemisphere(f.ew, 'E', 'W')) {
            return;
        }
        if (status.load() == STATUS_GPSLOST) {
            setStatus(STATUS_OK);
        }
        if (currentPoint.time != t) {
            beginFix(t);
        }
        const double latDeg = Converters::nMEA2Deg(f.lat);
        const double lonDeg = Converters::nMEA2Deg(f.lon);
        currentPoint.lat = f.ns == 'S' ? -latDeg : latDeg;
        currentPoint.lon = f.ew == 'W' ? -lonDeg : lonDeg;
        currentPoint.myX = GeoPoint::dummyCoord; // the Cartesian form follows the new position
        currentPoint.satsInSolution = f.satellites;
        currentPoint.hDOP = f.hdop;
        currentPoint.altSeaLevel = f.altitude;
        currentPoint.altGeoid = f.geoid;
        if (!hasRMC && myZDADate != 0) {
            currentPoint.date = myZDADate; // a receiver without RMC dates its fixes by ZDA
            currentPoint.computeTime();
        }
        hasGGA = true;
        if (hasRMC) {
            postPoint(currentPoint);
        } else {
            postSingle();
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
        postPoint(currentPoint);
    }
}

// $GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66
// Values: 0 UTC time, 1 latitude, 2 longitude, 3 speed over ground (knots), 4 course over ground
// (degrees true), 5 magnetic variation, 6 its letter (unused). Characters: 0 status (A valid,
// V void), 1 N/S, 2 E/W, 3 mode. Integers: 0 date ddmmyy. The position is the fix's only for a
// receiver that sends no GGA.
void NMEADecoder::decodeRMC(const char* b, int first, int last, int /*talker*/)
{
    parseFields<fGPRMC>(b, first, last);
    const double t = vNMEAVal[0];
    if (vNMEACar[0] == 'V') {
        if (isTimeOfDay(t) && !fieldAt(b, first, last, 0).empty()) {
            heard(SENDS_RMC);
            enterEpoch(t);
            myEpochRMC = true;
        }
        if (status.load() == STATUS_OK) {
            setStatus(STATUS_GPSLOST);
        }
        return;
    }
    if (!isTimeOfDay(t) || !isDate(vNMEAInt[0]) || !(vNMEAVal[3] >= 0.0)
        || !(vNMEAVal[4] >= 0.0 && vNMEAVal[4] <= 360.0) || !isNMEAAngle(vNMEAVal[1], 90.0)
        || !isNMEAAngle(vNMEAVal[2], 180.0) || !isHemisphere(vNMEACar[1], 'N', 'S')
        || !isHemisphere(vNMEACar[2], 'E', 'W')) {
        return;
    }
    heard(SENDS_RMC);
    enterEpoch(t);
    myEpochRMC = true;
    if (status.load() == STATUS_GPSLOST) {
        setStatus(STATUS_OK);
    }
    if (currentPoint.time != t) {
        beginFix(t);
    }
    currentPoint.speed = vNMEAVal[3] * Converters::KILOMETERSPERNAUTICMILES;
    // An empty course is not a course of 0: a receiver standing still leaves it empty.
    currentPoint.heading = vNMEAVal[4] == 0.0 && fieldAt(b, first, last, 7).empty() ? -1.0 : vNMEAVal[4];
    currentPoint.date = vNMEAInt[0];
    currentPoint.computeTime();
    if (!hasGGA && mySource != FixSource::Paired) {
        // The fix's position, unless a GGA of the same time brings its own.
        const double latDeg = Converters::nMEA2Deg(vNMEAVal[1]);
        const double lonDeg = Converters::nMEA2Deg(vNMEAVal[2]);
        currentPoint.lat = vNMEACar[1] == 'S' ? -latDeg : latDeg;
        currentPoint.lon = vNMEACar[2] == 'W' ? -lonDeg : lonDeg;
        currentPoint.myX = GeoPoint::dummyCoord;
    }
    hasRMC = true;
    if (hasGGA) {
        postPoint(currentPoint);
    } else {
        postSingle();
    }
}

// $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25
// Fields: 0 course over ground (degrees true), 1 "T", 2 magnetic course, 3 "M", 4 speed (knots),
// 5 "N", 6 speed (km/h), 7 "K", 8 mode (N: not valid). No time: it belongs to the epoch it
// arrives in, and gives speed and course to a receiver that sends no RMC.
void NMEADecoder::decodeVTG(const char* b, int first, int last, int /*talker*/)
{
    if (fieldAt(b, first, last, 1) != "T" || fieldAt(b, first, last, 8) == "N") {
        return;
    }
    heard(SENDS_VTG);
    myEpochVTG = true;
    if (!hasGGA || hasRMC || currentPoint.time != myEpochTime || postedTime == myEpochTime) {
        return;
    }
    const std::string_view course = fieldAt(b, first, last, 0);
    const std::string_view kmh = fieldAt(b, first, last, 6);
    const std::string_view knots = fieldAt(b, first, last, 4);
    const double c = numberOf(course);
    const double v = !kmh.empty() ? numberOf(kmh) : numberOf(knots) * Converters::KILOMETERSPERNAUTICMILES;
    if (!(c >= 0.0 && c <= 360.0) || !(v >= 0.0)) {
        return;
    }
    currentPoint.heading = course.empty() ? -1.0 : c;
    currentPoint.speed = kmh.empty() && knots.empty() ? -1.0 : v;
    postSingle();
}

// $GPZDA,130711,01,06,2011,01,00*49
// Values: 0 UTC time. Integers: 0 day, 1 month, 2 year (four digits), then the local zone. Dates
// the fixes of a receiver that sends no RMC.
void NMEADecoder::decodeZDA(const char* b, int first, int last, int /*talker*/)
{
    double values[1] = {0.0};
    int integers[3] = {0, 0, 0};
    char unused[1] = {' '};
    Converters::parseCSVSentence("VIII", std::span<const char>(b, static_cast<std::size_t>(last) + 1), first, last,
                                 values, integers, unused);
    const double t = values[0];
    if (!isTimeOfDay(t) || fieldAt(b, first, last, 0).empty()) {
        return;
    }
    heard(SENDS_ZDA);
    enterEpoch(t);
    const int day = integers[0];
    const int month = integers[1];
    const int year = integers[2];
    if (year < 2000 || year > 2099 || day < 1 || day > 31 || month < 1 || month > 12) {
        return; // a track log's dates hold two digits of the 21st century's years
    }
    myZDADate = day * 10000 + month * 100 + (year - 2000);
    if (hasGGA && !hasRMC && currentPoint.time == t && postedTime != t) {
        currentPoint.date = myZDADate;
        currentPoint.computeTime();
    }
}

// $GPGSV,3,1,10,16,74,173,27,23,42,310,21,31,40,066,23,32,39,218,22*7F
// Integers: 0 number of messages, 1 message number m, 2 satellites in view v, then up to four
// groups of PRN, elevation, azimuth and SNR. Each talker has its own table, so that one
// constellation's first message does not wipe another's satellites.
void NMEADecoder::decodeGSV(const char* b, int first, int last, int talker)
{
    constexpr std::size_t nInt = slotsOf(fGPGSV, 'I');
    static_assert(nInt == fGPGSV.size() && nInt <= NBSLOTS);
    if (!readDigitFields<nInt>(b, first, last, vNMEAInt)) {
        parseFields<fGPGSV>(b, first, last);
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
        shared[i] = {vSatPRN[talker][i], vSatEl[talker][i], vSatAz[talker][i], vSatSNR[talker][i]};
    }
}

static_assert(SatelliteTable::TALKERS == NMEADecoder::NBTALKERS && SatelliteTable::SLOTS == NMEADecoder::NBSATMAX);

void NMEADecoder::copySatellites(SatelliteTable& out) const
{
    std::lock_guard lock(mySatelliteMutex);
    out = mySatellites;
}

void NMEADecoder::beginFix(double time)
{
    currentPoint.initialise();
    currentPoint.time = time;
    currentPoint.altSeaLevel = -1.0; // unknown until a GGA brings it
    currentPoint.computeTime();
    hasGGA = false;
    hasRMC = false;
}

void NMEADecoder::heard(unsigned kind)
{
    if ((mySentences & kind) == kind) {
        return;
    }
    mySentences |= kind;
    if ((mySentences & (SENDS_GGA | SENDS_GNS)) != 0 && (mySentences & SENDS_RMC) != 0) {
        // Both halves are sent: a fix needs both, and one held alone was a half.
        mySource = FixSource::Paired;
        hasHeld = false;
    }
    std::lock_guard lock(mySatelliteMutex);
    mySatellites.sentences = mySentences;
}

void NMEADecoder::enterEpoch(double t)
{
    if (t != myEpochTime) {
        closeEpoch();
        myEpochTime = t;
    }
}

void NMEADecoder::closeEpoch()
{
    if (myEpochTime < 0.0) {
        return;
    }
    const bool ours = currentPoint.time == myEpochTime && postedTime != myEpochTime;
    const bool validFix = ours && (myEpochGGA ? hasGGA : hasRMC);
    if (mySource == FixSource::Unknown && myEpochGGA != myEpochRMC) {
        // One kind alone, twice over, is what the receiver sends.
        if (++mySingleEpochs >= 2) {
            mySource = myEpochGGA ? FixSource::GGAOnly : FixSource::RMCOnly;
            if (hasHeld) {
                hasHeld = false;
                postPoint(myHeld);
            }
            if (validFix) {
                postPoint(currentPoint);
            }
        } else if (validFix) {
            myHeld = currentPoint;
            hasHeld = true;
        }
    } else if ((mySource == FixSource::GGAOnly && myEpochGGA && hasGGA && ours)
               || (mySource == FixSource::RMCOnly && myEpochRMC && hasRMC && ours)) {
        postPoint(currentPoint); // a fix that waited for a VTG that did not come
    }
    myEpochTime = -1.0;
    myEpochGGA = false;
    myEpochRMC = false;
    myEpochVTG = false;
}

void NMEADecoder::postSingle()
{
    if (mySource == FixSource::RMCOnly && hasRMC) {
        postPoint(currentPoint);
    } else if (mySource == FixSource::GGAOnly && hasGGA && ((mySentences & SENDS_VTG) == 0 || myEpochVTG)) {
        postPoint(currentPoint);
    }
}

void NMEADecoder::finishStream()
{
    closeEpoch();
    if (hasHeld) {
        hasHeld = false; // nothing showed that it lacks a half: a fix of its own
        postPoint(myHeld);
    }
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

void NMEADecoder::postPoint(const MeasuredPoint& point)
{
    if (point.time == postedTime) {
        return; // this time is out already (another talker's copy)
    }
    postedTime = point.time;
    ReceiverListener* l = myListener.load();
    if (l == nullptr) {
        return;
    }
    myPointEvent.status = status.load();
    myPointEvent.point = point;
    l->onEvent(myPointEvent);
}

void NMEADecoder::restart()
{
    postedTime = -1.0;
    myEpochTime = -1.0;
    myEpochGGA = myEpochRMC = myEpochVTG = false;
    mySentences = 0;
    mySource = FixSource::Unknown;
    mySingleEpochs = 0;
    hasHeld = false;
    myZDADate = 0;
    std::lock_guard lock(mySatelliteMutex);
    mySatellites.sentences = 0;
}

} // namespace roamtrace::gpsutils
