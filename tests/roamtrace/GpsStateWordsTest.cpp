#include "roamtrace/GpsStateWords.h"
#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <gtest/gtest.h>

namespace {

using roamtrace::GpsStateWords;
using roamtrace::gpsutils::NMEADecoder;
using roamtrace::gpsutils::SatelliteTable;
using roamtrace::gpsutils::SerialGPSConnection;

GpsStateWords::Source source(const char* port, const char* setting, const char* brief, const char* problem)
{
    GpsStateWords::Source s;
    s.port = QString::fromUtf8(port);
    s.setting = QString::fromUtf8(setting);
    s.briefSetting = QString::fromUtf8(brief);
    s.dataProblem = QString::fromUtf8(problem);
    return s;
}

TEST(GpsStateWordsTest, EachSourceInBriefAndInFull)
{
    SatelliteTable satellites;
    for (int i = 0; i < 12; ++i)
        satellites.talkers[0][static_cast<std::size_t>(i)].prn = i + 1;
    satellites.satellitesUsed = 8;
    satellites.sentences = NMEADecoder::SENDS_GGA | NMEADecoder::SENDS_RMC | NMEADecoder::SENDS_GSV;
    using S = GpsStateWords::Source;
    const struct {
        S source;
        const char* brief;
        const char* full;
    } rows[] = {
        { source("/dev/ttyUSB0", "9600 baud, found by itself", "9600 auto", ""),
            "Fix 8/12 sat · ttyUSB0 9600 auto · GGA RMC GSV",
            "Fix, 8 satellites used, 12 in view; /dev/ttyUSB0, 9600 baud, found by itself; sends GGA, RMC, GSV" },
        { source("udp://:10110", "on 127.0.0.1:10110 and [::1]:10110", "loopback", ""),
            "Fix 8/12 sat · UDP loopback · GGA RMC GSV",
            "Fix, 8 satellites used, 12 in view; udp://:10110, on 127.0.0.1:10110 and [::1]:10110; sends GGA, RMC, "
            "GSV" },
        { source("tcp://192.168.4.1:10110", "", "", ""), "Fix 8/12 sat · TCP 192.168.4.1 · GGA RMC GSV",
            "Fix, 8 satellites used, 12 in view; tcp://192.168.4.1:10110; sends GGA, RMC, GSV" },
        { source("gpsd://localhost:2947", "", "", ""), "Fix 8/12 sat · gpsd · GGA RMC GSV",
            "Fix, 8 satellites used, 12 in view; gpsd://localhost:2947; sends GGA, RMC, GSV" },
        { source("/dev/ttyUSB0", "4800 baud", "4800", "data from /dev/ttyUSB0 is not NMEA: check the baud rate"),
            "Not NMEA · ttyUSB0 · check the baud rate", "Data from /dev/ttyUSB0 is not NMEA: check the baud rate" },
        { source("/dev/ttyUSB0", "auto, trying 4800 baud", "auto 4800?",
              "data from /dev/ttyUSB0 is not NMEA: tried 4800, 9600, 38400, 115200, 19200 and 57600 baud"),
            "Not NMEA · ttyUSB0 at any rate",
            "Data from /dev/ttyUSB0 is not NMEA: tried 4800, 9600, 38400, 115200, 19200 and 57600 baud" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.source.port.toStdString());
        S s = r.source;
        s.satellites = satellites;
        EXPECT_EQ(GpsStateWords::describe(SerialGPSConnection::STATUS_OK, s, true), QString::fromUtf8(r.brief));
        EXPECT_EQ(GpsStateWords::describe(SerialGPSConnection::STATUS_OK, s, false), QString::fromUtf8(r.full));
    }
    EXPECT_EQ(GpsStateWords::describe(SerialGPSConnection::STATUS_GPSLOST, source("modem://", "", "", ""), true),
        QStringLiteral("No fix 0/0 sat · modem"));
    // Not connected: why, in the same words both ways.
    S denied = source("/dev/ttyS0", "", "", "");
    denied.portProblem = QStringLiteral("/dev/ttyS0: permission denied (join the group dialout to use it)");
    EXPECT_EQ(GpsStateWords::describe(SerialGPSConnection::STATUS_NOK, denied, true),
        QStringLiteral("Permission denied: join the dialout group"));
    EXPECT_EQ(GpsStateWords::describe(SerialGPSConnection::STATUS_NOK, source("udp://:10110", "", "", ""), false),
        QStringLiteral("No data: udp://:10110"));
}

} // namespace
