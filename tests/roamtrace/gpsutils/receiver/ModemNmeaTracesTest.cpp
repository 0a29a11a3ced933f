#include "roamtrace/gpsutils/receiver/ModemNmeaTraces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

// ModemManager's Location gives the latest sentence of every kind in each update; a kind not
// sent anew comes back unchanged and must not be decoded twice.
TEST(ModemNmeaTracesTest, PassesOnOnlyTheKindsThatChanged)
{
    const std::string gga1 = "$GPGGA,191503.00,3645.876324,N,03124.670280,E,1,05,1.2,-6.7,M,,M,,*56";
    const std::string rmc1 = "$GPRMC,191503.00,A,3645.876324,N,03124.670280,E,1.3,300.5,110922,,,A*6D";
    const std::string gga2 = "$GPGGA,191504.00,3645.876678,N,03124.668626,E,1,05,1.2,-14.1,M,,M,,*60";
    const std::string gsv1 = "$GPGSV,2,1,06,13,80,262,23,30,34,085,22,05,15,232,,07,05,097,,1*6B";
    const std::string gsv2 = "$GPGSV,2,2,06,14,49,042,,15,46,298,,1*69";
    const std::string gsv2b = "$GPGSV,2,2,06,14,49,042,20,15,46,298,,1*69";
    struct Case {
        const char* what;
        std::vector<std::string> updates; // one Location trace string each
        std::vector<std::string> given; // what each update gives
    };
    const std::vector<Case> cases{
        { "the first update is new in every kind, CR LF or LF, empty lines dropped",
            { gga1 + "\n" + rmc1 + "\r\n\r\n" }, { gga1 + "\r\n" + rmc1 + "\r\n" } },
        { "an update that repeats the last gives nothing", { gga1 + "\n" + rmc1, rmc1 + "\n" + gga1 },
            { gga1 + "\r\n" + rmc1 + "\r\n", "" } },
        { "a new GGA with a stale RMC: the GGA alone", { gga1 + "\n" + rmc1, gga2 + "\n" + rmc1 },
            { gga1 + "\r\n" + rmc1 + "\r\n", gga2 + "\r\n" } },
        { "a satellite set changed in one part is given whole",
            { gsv1 + "\n" + gsv2, gsv1 + "\n" + gsv2b, gsv1 + "\n" + gsv2b },
            { gsv1 + "\r\n" + gsv2 + "\r\n", gsv1 + "\r\n" + gsv2b + "\r\n", "" } },
        { "a kind that comes back after another is new again", { gga1, gga2, gga1 },
            { gga1 + "\r\n", gga2 + "\r\n", gga1 + "\r\n" } },
        { "no traces, or a line without fields", { "", "\r\n", "$GPTXT" }, { "", "", "$GPTXT\r\n" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModemNmeaTraces traces;
        for (std::size_t i = 0; i < c.updates.size(); ++i) {
            std::string out = "kept|";
            traces.take(c.updates[i], out);
            EXPECT_EQ(out, "kept|" + c.given[i]) << "update " << i;
        }
    }
}

TEST(ModemNmeaTracesTest, ResetMakesEveryKindNewAgain)
{
    ModemNmeaTraces traces;
    std::string out;
    traces.take("$GPGGA,1*00\n$GPRMC,1*00", out);
    traces.reset();
    out.clear();
    traces.take("$GPRMC,1*00\n$GPGGA,1*00", out);
    EXPECT_EQ(out, "$GPRMC,1*00\r\n$GPGGA,1*00\r\n");
}

} // namespace
} // namespace roamtrace::gpsutils
