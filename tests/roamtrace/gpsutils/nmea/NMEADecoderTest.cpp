#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"
#include "tests/support/NmeaSentence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

constexpr const char* GGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
constexpr const char* RMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66\r\n";

using roamtrace::testing::nmea;

struct Recorder : ReceiverListener {
    std::vector<ReceiverEvent> events;
    void onEvent(const ReceiverEvent& e) override { events.push_back(e); }
    int count(ReceiverEvent::Type type) const
    {
        int n = 0;
        for (const auto& e : events) {
            n += e.type == type ? 1 : 0;
        }
        return n;
    }
};

class NMEADecoderTest : public ::testing::Test {
protected:
    NMEADecoderTest() { decoder.setListener(&rec); }

    void feed(const std::string& s)
    {
        const std::size_t n = decoder.parseNMEAContent(s.data(), s.size());
        ASSERT_EQ(n, s.size());
    }
    // A receiver's stream, sentence by sentence, and the fixes it gives: what the receiver
    // sends decides when a fix is complete.
    void feedSentence(const std::string& body)
    {
        const std::string s = nmea(body);
        decoder.parseNMEAContent(s.data(), s.size());
    }
    // The point events with a fix (those while the fix is lost carry only a new time).
    std::vector<MeasuredPoint> fixes() const
    {
        std::vector<MeasuredPoint> out;
        for (const ReceiverEvent& e : rec.events) {
            if (e.type == ReceiverEvent::NEWPOINT && e.status != NMEADecoder::STATUS_GPSLOST) {
                out.push_back(e.point);
            }
        }
        return out;
    }
    static std::string t(int second) { return "1235" + std::string(second < 10 ? "0" : "") + std::to_string(second); }

    std::atomic<GpsStatus> status{ NMEADecoder::STATUS_OK };
    NMEADecoder decoder{ status, nullptr };
    Recorder rec;
};

TEST_F(NMEADecoderTest, GGAThenRMCGiveOneFix)
{
    feed(GGA);
    EXPECT_TRUE(rec.events.empty());
    feed(RMC);
    ASSERT_EQ(rec.events.size(), 1U);
    const ReceiverEvent& e = rec.events[0];
    EXPECT_EQ(e.type, ReceiverEvent::NEWPOINT);
    EXPECT_EQ(e.status, NMEADecoder::STATUS_OK);
    const MeasuredPoint& p = e.point;
    EXPECT_NEAR(p.lat, 48.1173, 1e-9);
    EXPECT_NEAR(p.lon, 11.516667, 1e-6);
    EXPECT_DOUBLE_EQ(p.altSeaLevel, 545.4);
    EXPECT_DOUBLE_EQ(p.altGeoid, 46.9);
    EXPECT_EQ(p.satsInSolution, 8);
    EXPECT_DOUBLE_EQ(p.hDOP, 0.9);
    EXPECT_NEAR(p.speed, 41.4848, 1e-9);
    EXPECT_DOUBLE_EQ(p.heading, 84.4);
    EXPECT_EQ(p.date, 140305);
    EXPECT_DOUBLE_EQ(p.time, 123519);
    // Repeating either sentence does not report the same fix again.
    feed(GGA);
    feed(RMC);
    EXPECT_EQ(rec.events.size(), 1U);
}

TEST_F(NMEADecoderTest, FixReportedOnceAcrossTalkersAndInEitherOrder)
{
    // RMC first, then GGA of several constellations with the same time.
    feed(nmea("GNRMC,101010.00,A,3806.62964,S,12237.61382,W,10.0,,110720,,,D,V"));
    feed(nmea("GNGGA,101010.00,3806.62964,S,12237.61382,W,2,12,0.54,-3.5,M,-29.5,M,,0000"));
    feed(nmea("GLGGA,101010.00,3806.62964,S,12237.61382,W,2,12,0.54,-3.5,M,-29.5,M,,0000"));
    feed(nmea("GPRMC,101010.00,A,3806.62964,S,12237.61382,W,10.0,,110720,,,D,V"));
    ASSERT_EQ(rec.events.size(), 1U);
    const MeasuredPoint& p = rec.events[0].point;
    EXPECT_NEAR(p.lat, -38.110494, 1e-6);
    EXPECT_NEAR(p.lon, -122.626897, 1e-6);
    EXPECT_DOUBLE_EQ(p.altSeaLevel, -3.5); // at or below sea level still a fix
    EXPECT_NEAR(p.speed, 18.52, 1e-9);
    EXPECT_EQ(p.date, 110720);
    feed(nmea("GNGGA,101011.00,3806.62964,S,12237.61382,W,2,12,0.54,-3.5,M,-29.5,M,,0000"));
    feed(nmea("GNRMC,101011.00,A,3806.62964,S,12237.61382,W,10.0,,110720,,,D,V"));
    EXPECT_EQ(rec.events.size(), 2U);
}

TEST_F(NMEADecoderTest, LostFixChangesStatusOnceThenReportsTime)
{
    feed(nmea("GPGGA,120000,4807.038,N,01131.000,E,0,00,,,M,,M,,"));
    ASSERT_EQ(rec.events.size(), 1U);
    EXPECT_EQ(rec.events[0].type, ReceiverEvent::STATUSCHANGED);
    EXPECT_EQ(status.load(), NMEADecoder::STATUS_GPSLOST);
    EXPECT_EQ(rec.events[0].status, NMEADecoder::STATUS_GPSLOST);
    feed(nmea("GPRMC,120000,V,,,,,,,140305,,"));
    feed(nmea("GPGGA,120001,,,,,0,00,,,M,,M,,"));
    feed(nmea("GPGGA,120002,,,,,0,00,,,M,,M,,"));
    ASSERT_EQ(rec.events.size(), 3U);
    EXPECT_EQ(rec.count(ReceiverEvent::STATUSCHANGED), 1);
    EXPECT_EQ(rec.events[2].type, ReceiverEvent::NEWPOINT);
    EXPECT_DOUBLE_EQ(rec.events[2].point.time, 120002);
    // The fix comes back: one status event, then the fix.
    feed(GGA);
    feed(RMC);
    ASSERT_EQ(rec.events.size(), 5U);
    EXPECT_EQ(rec.events[3].type, ReceiverEvent::STATUSCHANGED);
    EXPECT_EQ(rec.events[3].status, NMEADecoder::STATUS_OK);
    EXPECT_EQ(rec.events[4].type, ReceiverEvent::NEWPOINT);
    EXPECT_EQ(rec.events[4].status, NMEADecoder::STATUS_OK);
}

TEST_F(NMEADecoderTest, NotConnectedStatusIsLeftToTheReadingLoop)
{
    status = NMEADecoder::STATUS_NOK;
    feed(nmea("GPGGA,120001,,,,,0,00,,,M,,M,,"));
    feed(GGA);
    feed(RMC);
    EXPECT_EQ(status.load(), NMEADecoder::STATUS_NOK);
    EXPECT_EQ(rec.count(ReceiverEvent::STATUSCHANGED), 0);
    EXPECT_EQ(rec.count(ReceiverEvent::NEWPOINT), 2);
}

TEST_F(NMEADecoderTest, TruncatedSentenceDoesNotReuseEarlierFields)
{
    feed(GGA);
    feed(RMC);
    // Same kind of sentence cut after its time: it must not become a fix at the old position.
    feed(nmea("GPGGA,123520"));
    feed(nmea("GPRMC,123520,A"));
    EXPECT_EQ(rec.count(ReceiverEvent::NEWPOINT), 1);
}

TEST_F(NMEADecoderTest, FieldsThatAreNoNumberOrOutOfRangeDropTheSentence)
{
    // Each row is a GGA and an RMC of one new time, one of them with a field no receiver sends
    // (as bits flipped under a checksum that still matches give): no fix may come of them, and
    // the sentence counts as bad. A good epoch before shows that the receiver sends both.
    struct Case {
        const char* name;
        const char* gga;
        const char* rmc;
    };
    const char* goodGGA = "GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    const char* goodRMC = "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W";
    const Case cases[] = {
        { "latitude over 90", "GPGGA,123520,11747.088,S,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "latitude of 90 and a bit", "GPGGA,123520,9000.001,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "latitude minutes of 60", "GPGGA,123520,4860.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "negative latitude", "GPGGA,123520,-4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "hemisphere not N or S", "GPGGA,123520,4807.038,F,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "longitude over 180", "GPGGA,123520,4807.038,N,18031.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "longitude minutes of 75", "GPGGA,123520,4807.038,N,01175.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "hour 24 in GGA", "GPGGA,243520,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "minute 60 in RMC", goodGGA, "GPRMC,126020,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W" },
        { "second 61 in RMC", goodGGA, "GPRMC,123561,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W" },
        { "day 32", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,320305,003.1,W" },
        { "month 13", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,141305,003.1,W" },
        { "day 0", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,001205,003.1,W" },
        { "course over 360", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,484.4,140305,003.1,W" },
        { "negative speed", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,-22.4,084.4,140305,003.1,W" },
        { "RMC latitude over 90", goodGGA, "GPRMC,123520,A,9107.038,N,01131.000,E,022.4,084.4,140305,003.1,W" },
        // Junk that the lenient reader took for numbers: 0.77, 67.87 and 46.622 degrees, 6752 m,
        // 22 August 1971 (a real receiver's GPS week rollover), 22:25:22.2 and 22:25:20.84.
        { "latitude 46.37.29", "GPGGA,123520,46.37.29,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "latitude nan", "GPGGA,123520,nan,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "latitude 4637.29O6", "GPGGA,123520,4637.29O6,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", goodRMC },
        { "altitude nan", "GPGGA,123520,4807.038,N,01131.000,E,1,08,0.9,nan,M,46.9,M,,", goodRMC },
        { "31 February", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,310205,003.1,W" },
        { "date 2208-1", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,2208-1,003.1,W" },
        { "time 222515.x", "GPGGA,222515.x,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
            "GPRMC,222515.x,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W" },
        { "time 222521.0 and a blank", "GPGGA,222521.0 ,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
            "GPRMC,222521.0 ,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W" },
        { "speed 1e1", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,1e1,084.4,140305,003.1,W" },
        { "course inf", goodGGA, "GPRMC,123520,A,4807.038,N,01131.000,E,022.4,inf,140305,003.1,W" },
        { "status X", goodGGA, "GPRMC,123520,X,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W" },
    };
    for (const Case& c : cases) {
        std::atomic<GpsStatus> st{ NMEADecoder::STATUS_OK };
        NMEADecoder d{ st, nullptr };
        Recorder r;
        d.setListener(&r);
        for (const std::string& s : { std::string(GGA), std::string(RMC), nmea(c.gga), nmea(c.rmc) }) {
            d.parseNMEAContent(s.data(), s.size());
        }
        d.finishStream();
        EXPECT_EQ(r.count(ReceiverEvent::NEWPOINT), 1) << c.name;
        const bool both = std::string(c.gga) != goodGGA && std::string(c.rmc) != goodRMC;
        EXPECT_EQ(d.badSentences(), both ? 2U : 1U) << c.name;
    }
    // The good pair, and the edges that are in range, give their fix; empty fields are not
    // given, not junk.
    struct Edge {
        const char* gga;
        const char* rmc;
        double lat;
    };
    const Edge edges[] = {
        { goodGGA, goodRMC, 48.1173 },
        { "GPGGA,235960.99,9000.000,S,18000.000,W,1,08,0.9,5.4,M,46.9,M,,",
            "GPRMC,235960.99,A,9000.000,S,18000.000,W,0.0,360.0,311299,,", -90.0 },
        { "GPGGA,000000,0000.000,N,00000.000,E,1,08,0.9,5.4,M,46.9,M,,", "GPRMC,000000,A,,,,,0.0,0.0,,,", 0.0 },
        { "GPGGA,123520,4807.038,N,01131.000,E,1,,,,,,,,", "GPRMC,123520,A,,,,,,,290204,,", 48.1173 },
    };
    for (const Edge& e : edges) {
        std::atomic<GpsStatus> st{ NMEADecoder::STATUS_OK };
        NMEADecoder d{ st, nullptr };
        Recorder r;
        d.setListener(&r);
        for (const std::string& s : { nmea(e.gga), nmea(e.rmc) }) {
            d.parseNMEAContent(s.data(), s.size());
        }
        ASSERT_EQ(r.count(ReceiverEvent::NEWPOINT), 1) << e.gga;
        EXPECT_NEAR(r.events.back().point.lat, e.lat, 1e-6) << e.gga;
        EXPECT_EQ(d.badSentences(), 0U) << e.gga;
    }
}

TEST_F(NMEADecoderTest, SatelliteTablesPerTalker)
{
    feed(nmea("GPGSV,2,1,06,01,10,100,30,02,20,200,31,03,30,300,32,04,40,045,33"));
    feed(nmea("GPGSV,2,2,06,05,50,050,34,06,60,060,35"));
    feed(nmea("GLGSV,1,1,02,65,11,111,21,66,12,122,22"));
    const int gp = NMEADecoder::talkerIndex('G', 'P');
    const int gl = NMEADecoder::talkerIndex('G', 'L');
    EXPECT_EQ(decoder.vSatPRN[gp][0], 1);
    EXPECT_EQ(decoder.vSatEl[gp][3], 40);
    EXPECT_EQ(decoder.vSatAz[gp][3], 45);
    EXPECT_EQ(decoder.vSatSNR[gp][5], 35);
    EXPECT_EQ(decoder.vSatPRN[gp][6], -1);
    EXPECT_EQ(decoder.vSatPRN[gl][1], 66);
    EXPECT_EQ(decoder.vSatPRN[gl][2], -1);
    // A new sequence clears its own table only; nonsense message numbers are ignored.
    feed(nmea("GPGSV,1,1,01,07,10,100,30"));
    feed(nmea("GPGSV,9,-5,99,08,10,100,30"));
    feed(nmea("GPGSV,9,2147483647,99,08,10,100,30"));
    EXPECT_EQ(decoder.vSatPRN[gp][0], 7);
    EXPECT_EQ(decoder.vSatPRN[gp][1], -1);
    EXPECT_EQ(decoder.vSatPRN[gl][0], 65);
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(NMEADecoderTest, RMCOnlyGivesEachValidRMCOnceWithoutAltitude)
{
    for (int s = 0; s < 5; ++s) {
        feedSentence("GPRMC," + t(s) + ",A,4807.038,S,01131.000,W,010.0,," + "140305,,");
        feedSentence("GPGSV,1,1,01,05,40,083,46");
    }
    decoder.finishStream();
    const auto got = fixes();
    ASSERT_EQ(got.size(), 5U);
    for (int s = 0; s < 5; ++s) {
        EXPECT_DOUBLE_EQ(got[s].time, 123500 + s);
        EXPECT_NEAR(got[s].lat, -48.1173, 1e-9);
        EXPECT_NEAR(got[s].lon, -11.516667, 1e-6);
        EXPECT_EQ(got[s].altSeaLevel, -1.0) << "unknown, not 0 m";
        EXPECT_NEAR(got[s].speed, 18.52, 1e-9);
        EXPECT_EQ(got[s].heading, -1.0) << "an empty course is no course";
        EXPECT_EQ(got[s].date, 140305);
    }
    EXPECT_EQ(decoder.sentencesSeen(), NMEADecoder::SENDS_RMC | NMEADecoder::SENDS_GSV);
    EXPECT_EQ(NMEADecoder::describeSentences(decoder.sentencesSeen()), "RMC, GSV (no GGA: no altitude)");
}

TEST_F(NMEADecoderTest, GGAOnlyIsDatedByZDAAndTakesVTG)
{
    struct Case {
        const char* name;
        bool zda;
        bool vtg;
    };
    for (const Case c : { Case{ "GGA", false, false }, Case{ "ZDA and GGA", true, false },
             Case{ "GGA and VTG", false, true }, Case{ "all three", true, true } }) {
        SCOPED_TRACE(c.name);
        rec.events.clear();
        decoder.restart();
        for (int s = 0; s < 4; ++s) {
            if (c.zda) {
                feedSentence("GPZDA," + t(s) + ",14,03,2005,00,00");
            }
            feedSentence("GPGGA," + t(s) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
            if (c.vtg) {
                feedSentence("GPVTG,084.4,T,,M,022.4,N,041.5,K,A");
            }
        }
        decoder.finishStream();
        const auto got = fixes();
        ASSERT_EQ(got.size(), 4U);
        for (int s = 0; s < 4; ++s) {
            EXPECT_DOUBLE_EQ(got[s].time, 123500 + s);
            EXPECT_DOUBLE_EQ(got[s].altSeaLevel, 545.4);
            if (c.zda) {
                EXPECT_EQ(got[s].date, 140305);
            }
            EXPECT_DOUBLE_EQ(got[s].speed, c.vtg ? 41.5 : -1.0);
            EXPECT_DOUBLE_EQ(got[s].heading, c.vtg ? 84.4 : -1.0);
        }
    }
}

TEST_F(NMEADecoderTest, PairingStaysForReceiversThatSendBoth)
{
    // The stream begins with an RMC whose GGA came before it; one epoch later loses its RMC,
    // another has a fix of one kind only: none of these is a fix of a receiver that sends both.
    feedSentence("GNRMC," + t(0) + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,,");
    for (int s = 1; s < 6; ++s) {
        feedSentence("GNGGA," + t(s) + ",4807.038,N,01131.000,E," + (s == 4 ? "0" : "1") + ",08,0.9,545.4,M,46.9,M,,");
        feedSentence("GNGNS," + t(s) + ",4807.038,N,01131.000,E," + (s == 4 ? "NNN" : "AAN") + ",08,0.9,545.4,46.9,,");
        if (s != 2) {
            feedSentence("GNRMC," + t(s) + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,,");
        }
    }
    decoder.finishStream();
    std::vector<double> times;
    for (const MeasuredPoint& p : fixes()) {
        times.push_back(p.time);
    }
    EXPECT_EQ(times, (std::vector<double>{ 123501, 123503, 123505 }));
    for (const MeasuredPoint& p : fixes()) {
        EXPECT_DOUBLE_EQ(p.altSeaLevel, 545.4);
    }
}

TEST_F(NMEADecoderTest, GNSAloneIsAPositionFixAndAnEmptyAltitudeIsUnknown)
{
    for (int s = 0; s < 3; ++s) {
        feedSentence("GNGNS," + t(s) + ",3114.8770,N,12135.2463,E,NAN,05,1.3,,8.3,,0000");
    }
    feedSentence("BDGGA," + t(3) + ",3114.8770,N,12135.2463,E,2,,,,,,,");
    decoder.finishStream();
    const auto got = fixes();
    ASSERT_EQ(got.size(), 4U);
    for (const MeasuredPoint& p : got) {
        EXPECT_NEAR(p.lat, 31.247950, 1e-6);
        EXPECT_EQ(p.altSeaLevel, -1.0);
    }
}

TEST_F(NMEADecoderTest, AStreamOfOneEpochStillGivesItsFix)
{
    feedSentence("GPRMC," + t(0) + ",A,4807.038,N,01131.000,E,022.4,084.4,140305,,");
    EXPECT_TRUE(fixes().empty()) << "held until the receiver's kind is known";
    decoder.finishStream();
    EXPECT_EQ(fixes().size(), 1U);
}

TEST_F(NMEADecoderTest, AnEpochIsItsSentencesOfOneTimeWhateverTheirOrder)
{
    // 28 epochs of GGA, RMC, VTG and ZDA in a shuffled order each, with GSA and GSV between:
    // each fix has its own epoch's position, altitude, speed, course and date, once.
    std::mt19937 random(7);
    const int epochs = 28;
    for (int s = 0; s < epochs; ++s) {
        char time[16];
        std::snprintf(time, sizeof time, "1200%02d.00", s);
        char lat[16];
        std::snprintf(lat, sizeof lat, "%09.4f", 4807.0 + s * 0.01);
        char speed[16];
        std::snprintf(speed, sizeof speed, "%05.1f", 1.0 + s);
        const std::string t = time;
        std::vector<std::string> bodies = {
            "GPGGA," + t + "," + lat + ",N,01131.000,E,1,08,0.9," + std::to_string(500 + s) + ".0,M,46.9,M,,",
            "GPRMC," + t + ",A," + lat + ",N,01131.000,E," + speed + "," + std::to_string(10 + s) + ".0,140305,,",
            "GPZDA," + t + ",14,03,2005,00,00",
            "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1",
            "GPGSV,1,1,02,05,40,083,46,12,30,180,25",
        };
        std::shuffle(bodies.begin(), bodies.end(), random);
        for (const std::string& b : bodies) {
            feedSentence(b);
        }
    }
    decoder.finishStream();
    const auto got = fixes();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(epochs));
    for (int s = 0; s < epochs; ++s) {
        SCOPED_TRACE(s);
        EXPECT_DOUBLE_EQ(got[s].time, 120000 + s);
        EXPECT_NEAR(got[s].lat, 48.116667 + s * 0.01 / 60.0, 1e-6);
        EXPECT_DOUBLE_EQ(got[s].altSeaLevel, 500 + s);
        EXPECT_NEAR(got[s].speed, (1.0 + s) * 1.852, 1e-9);
        EXPECT_DOUBLE_EQ(got[s].heading, 10 + s);
        EXPECT_EQ(got[s].date, 140305);
    }
}

TEST_F(NMEADecoderTest, AVTGJoinsTheEpochItStandsIn)
{
    // A receiver without RMC whose VTG comes after its ZDA and before its GGA, and one whose
    // VTG trails its GGA: each fix has the speed of its own epoch.
    for (const bool leading : { true, false }) {
        SCOPED_TRACE(leading ? "VTG before GGA" : "VTG after GGA");
        rec.events.clear();
        decoder.restart();
        for (int s = 0; s < 5; ++s) {
            const std::string vtg = "GPVTG,084.4,T,,M,,N," + std::to_string(10 + s) + ".0,K,A";
            feedSentence("GPZDA," + t(s) + ",14,03,2005,00,00");
            if (leading)
                feedSentence(vtg);
            feedSentence("GPGGA," + t(s) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
            if (!leading)
                feedSentence(vtg);
        }
        decoder.finishStream();
        const auto got = fixes();
        ASSERT_EQ(got.size(), 5U);
        for (int s = 0; s < 5; ++s) {
            EXPECT_DOUBLE_EQ(got[s].speed, 10 + s) << s;
        }
    }
}

TEST_F(NMEADecoderTest, TheFirstEpochWaitsUntilWhatTheReceiverSendsIsKnown)
{
    // A search without fix (GNS with its time, GGA and RMC without), then the first fix: it has
    // its RMC's speed, course and date, not the GGA's alone. A fix is posted once its epoch is
    // complete, not a second later.
    for (int s = 0; s < 4; ++s) {
        feedSentence("GNGNS," + t(s) + ".01,,,,,NNN,,,,,,");
        feedSentence("GPVTG,,T,,M,,N,,K,N");
        feedSentence("GPGGA,,,,,,0,,,,,,,,");
        feedSentence("GPRMC,,V,,,,,,,,,,N");
    }
    EXPECT_TRUE(fixes().empty());
    feedSentence("GPGGA," + t(4) + ".01,3645.876324,N,03124.670280,E,1,03,1.3,-6.7,M,32.0,M,,");
    feedSentence("GNGNS," + t(4) + ".01,3645.876324,N,03124.670280,E,AAN,08,1.3,-6.7,32.0,,,V");
    feedSentence("GPVTG,300.5,T,296.9,M,1.3,N,2.3,K,A");
    EXPECT_TRUE(fixes().empty()) << "its RMC is still to come";
    feedSentence("GPRMC," + t(4) + ".01,A,3645.876324,N,03124.670280,E,1.3,300.5,110922,3.6,E,A,V");
    const auto got = fixes();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_NEAR(got[0].speed, 1.3 * 1.852, 1e-9);
    EXPECT_DOUBLE_EQ(got[0].heading, 300.5);
    EXPECT_EQ(got[0].date, 110922);
    EXPECT_DOUBLE_EQ(got[0].altSeaLevel, -6.7);
}

TEST_F(NMEADecoderTest, ARecordingIsDatedByItself)
{
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
        std::vector<std::int32_t> dates; // of the fixes, in order; 0 none
    };
    const auto gga = [](const char* time) {
        return "GPGGA," + std::string(time) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";
    };
    const auto rmc = [](const char* time, const char* date) {
        return "GPRMC," + std::string(time) + ",A,4807.038,N,01131.000,E,022.4,084.4," + date + ",,";
    };
    const Case cases[] = {
        // The first GGA came before the first ZDA: it takes that date.
        { "GGA before the first ZDA",
            { gga("051133"), "GPZDA,051134,04,07,2012,00,00", gga("051134"), "GPZDA,051135,04,07,2012,00,00",
                gga("051135") },
            { 40712, 40712, 40712 } },
        // Midnight between them: the day before.
        { "midnight before the first date",
            { gga("235958"), gga("235959"), gga("000000"), "GPZDA,000001,01,01,2010,00,00", gga("000001") },
            { 311209, 311209, 10110, 10110 } },
        // Between two dates, a time that goes back by more than 12 hours is the next day.
        { "midnight between dates",
            { "GPZDA,220000,31,12,2009,00,00", gga("220000"), gga("230000"), gga("000000"), gga("010000"),
                gga("005959") },
            { 311209, 311209, 10110, 10110, 10110 } },
        // RMC dates of years 80 to 99 are 1980 to 1999, which a track log cannot hold.
        { "1998 and 1999",
            { gga("120000"), rmc("120000", "070898"), gga("120001"), rmc("120001", "070899"), gga("120002"),
                rmc("120002", "010100") },
            { 0, 0, 10100 } },
        // No date at all: none is made up.
        { "no date", { gga("120000"), gga("120001"), gga("120002") }, { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& b : c.bodies) {
            text += nmea(b);
        }
        // Read ahead to the first date, as a replay and a conversion do, then decoded.
        std::atomic<GpsStatus> st{ NMEADecoder::STATUS_OK };
        NMEADecoder ahead{ st, nullptr };
        ahead.parseNMEAContent(text.data(), text.size());
        NMEADecoder d{ st, nullptr };
        if (ahead.firstDay()) {
            d.presumeFirstDay(*ahead.firstDay());
        }
        Recorder r;
        d.setListener(&r);
        d.parseNMEAContent(text.data(), text.size());
        d.finishStream();
        std::vector<std::int32_t> dates;
        for (const ReceiverEvent& e : r.events) {
            if (e.type == ReceiverEvent::NEWPOINT)
                dates.push_back(e.point.date);
        }
        EXPECT_EQ(dates, c.dates);
    }
}

TEST_F(NMEADecoderTest, ALiveReceiverTakesTheDeviceDateUntilItsFirstDate)
{
    decoder.withDeviceDates(true);
    const std::int32_t today = MeasuredPoint().date;
    for (int s = 0; s < 4; ++s) {
        feedSentence("GPGGA," + t(s) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    }
    SatelliteTable table;
    decoder.copySatellites(table);
    EXPECT_TRUE(table.deviceDated);
    feedSentence("GPZDA," + t(4) + ",14,03,2005,00,00");
    feedSentence("GPGGA," + t(4) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    feedSentence("GPZDA," + t(5) + ",14,03,2005,00,00");
    decoder.finishStream();
    const auto got = fixes();
    ASSERT_EQ(got.size(), 5U);
    EXPECT_EQ(got[0].date, today);
    EXPECT_EQ(got[4].date, 140305);
    decoder.copySatellites(table);
    EXPECT_FALSE(table.deviceDated);
}

TEST_F(NMEADecoderTest, ReadAheadFirstDayDatesTheFixesBeforeTheFirstDate)
{
    // A recording with one ZDA at its end, read ahead: its day is the first fix's, a day
    // earlier where midnight lies between.
    std::string text;
    for (int s = 0; s < 500; ++s) {
        char time[16];
        const int t = (23 * 3600 + 59 * 60 + 50 + s) % 86400;
        std::snprintf(time, sizeof time, "%02d%02d%02d", t / 3600, t / 60 % 60, t % 60);
        text += nmea("GPGGA," + std::string(time) + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    }
    text += nmea("GPZDA,000800,02,01,2010,00,00");
    std::atomic<GpsStatus> st{ NMEADecoder::STATUS_OK };
    NMEADecoder ahead{ st, nullptr };
    ahead.parseNMEAContent(text.data(), text.size());
    ASSERT_TRUE(ahead.firstDay().has_value());
    EXPECT_EQ(*ahead.firstDay(), std::chrono::sys_days(std::chrono::year(2010) / 1 / 1));

    decoder.presumeFirstDay(*ahead.firstDay());
    feed(text);
    decoder.finishStream();
    const auto got = fixes();
    ASSERT_EQ(got.size(), 500U);
    EXPECT_EQ(got[0].date, 10110);
    EXPECT_EQ(got[9].date, 10110); // 23:59:59
    EXPECT_EQ(got[10].date, 20110); // 00:00:00
    EXPECT_EQ(got[499].date, 20110);
    EXPECT_EQ(decoder.undatedFixes(), 0U);
}

TEST_F(NMEADecoderTest, GSVFieldReaderReadsAsTheGeneralParser)
{
    // Fields of digits (up to 9, past the reader's word), empty, blank-padded, signed, decimal,
    // lettered; too few or too many of them.
    std::mt19937 random(13);
    static const char* const odd[] = { "", " 7", "7 ", "-3", "+3", "1.5", "A", "0x1", "999999999", "12345678" };
    int fast = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string sentence = "$GPGSV";
        const int fields = 1 + int(random() % 24);
        for (int f = 0; f < fields; ++f) {
            sentence += ',';
            if (random() % 8 == 0) {
                sentence += odd[random() % std::size(odd)];
            } else {
                const int digits = int(random() % 4);
                for (int d = 0; d < digits; ++d)
                    sentence += char('0' + random() % 10);
            }
        }
        const int first = 7;
        const int last = int(sentence.size()) - 1;
        int general[19] = {};
        Converters::parseCSVSentence(
            NMEADecoder::fGPGSV, std::span<const char>(sentence.data(), sentence.size()), first, last, {}, general, {});
        int quick[19];
        if (NMEADecoder::readGSVFields(sentence.data(), first, last, quick)) {
            ++fast;
            for (int i = 0; i < 19; ++i)
                ASSERT_EQ(quick[i], general[i]) << sentence << " field " << i;
        }
    }
    EXPECT_GT(fast, 5000) << "the fast reader took too few sentences to be pinned";
}

} // namespace
} // namespace roamtrace::gpsutils
