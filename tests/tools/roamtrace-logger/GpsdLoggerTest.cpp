#include "tests/support/CommandRun.h"
#include "tests/support/FakeGpsd.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(GpsdLoggerTest, RecordsFromGpsd)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    roamtrace::testing::CommandRun r;
    {
        roamtrace::testing::FakeGpsd gpsd(
            "{\"class\":\"DEVICES\",\"devices\":[]}\r\n{\"class\":\"WATCH\",\"enable\":true,\"nmea\":true}\r\n"
            "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
            "{\"class\":\"TPV\",\"mode\":3}\r\n"
            "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66\r\n\n\n\n\n\n\n\n");
        r = roamtrace::testing::runCommand("ROAMTRACE_HOME='" + (dir / "home").string() +
                "' timeout --preserve-status -s INT 2 '" + ROAMTRACE_LOGGER + "' --port gpsd://127.0.0.1:" +
                std::to_string(gpsd.port()) + " --fixes --log '" + (dir / "log.txt").string() + "'",
            dir);
        EXPECT_EQ(gpsd.watchRequest, "?WATCH={\"enable\":true,\"nmea\":true}");
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "123519.000,48.1173000,11.5166667,545.40,41.485,84.40,140305\n");
    EXPECT_NE(r.err.find("GPS: fix\n"), std::string::npos) << r.err; // after "no fix" while data flows
    EXPECT_EQ(roamtrace::testing::fileText(dir / "log.txt").size(), 145U); // one track line
}

} // namespace
