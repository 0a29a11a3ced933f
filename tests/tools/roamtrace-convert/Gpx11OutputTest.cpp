#include "tests/support/CommandRun.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;
using roamtrace::testing::CommandRun;

class Gpx11OutputTest : public ::testing::Test {
protected:
    CommandRun shell(const std::string& command) const
    {
        CommandRun r = roamtrace::testing::runCommand("cd '" + dir().string() + "' && " + command, dir());
        std::erase(r.out, '\r'); // gpsbabel ends its CSV lines with CR LF
        return r;
    }
    CommandRun convert(const std::string& args) const
    {
        return shell(std::string("'") + ROAMTRACE_CONVERT + "' " + args);
    }
    const fs::path& dir() const { return myScratch.path(); }
    static fs::path source(const std::string& relative) { return fs::path(ROAMTRACE_SOURCE_DIR) / relative; }
    static int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

private:
    roamtrace::test::ScratchDir myScratch;
};

TEST_F(Gpx11OutputTest, ReceiverLogsGiveValidGpx11ThatGpsbabelReadsPointForPoint)
{
    const bool haveXmllint = shell("command -v xmllint").status == 0;
    const std::string schema = source("tests/fixtures/gpx/gpx11.xsd").string();
    for (const char* name : { "bu353s4", "meinberg-gps164" }) {
        SCOPED_TRACE(name);
        const std::string log = "'" + source("tests/fixtures/nmea/" + std::string(name) + ".log").string() + "'";
        const std::string out = std::string(name) + ".gpx";
        const CommandRun r = convert("--format gpx11 " + log + " " + out);
        ASSERT_EQ(r.status, 0) << r.err;
        // The same points as the GPX 1.0 file of the same log, none of them named.
        ASSERT_EQ(convert(log + " " + std::string(name) + ".10.gpx").status, 0);
        const int points = std::stoi(shell("grep -c '<trkpt' " + std::string(name) + ".10.gpx").out);
        ASSERT_GT(points, 0);
        EXPECT_EQ(std::stoi(shell("grep -c '<trkpt' " + out).out), points);
        EXPECT_EQ(shell("grep -c -e '<name>point' -e '<sym>' " + out).out, "0\n");
        const int speeds = std::stoi(shell("grep -c '<gpxtpx:speed>' " + out).out);
        EXPECT_GT(speeds, 0);

        if (haveXmllint) {
            const CommandRun valid = shell("xmllint --noout --schema '" + schema + "' " + out);
            EXPECT_EQ(valid.status, 0) << valid.err;
        }
        const CommandRun babel = shell("gpsbabel -t -i gpx -f " + out + " -o unicsv -F -");
        ASSERT_EQ(babel.status, 0) << babel.err;
        EXPECT_EQ(lines(babel.out), points + 1) << babel.out.substr(0, 400); // a heading line first
        // gpsbabel carries the extension over into its own GPX 1.1.
        const CommandRun again =
            shell("(gpsbabel -t -i gpx -f " + out + " -o gpx,gpxver=1.1 -F - | grep -c '<gpxtpx:speed>')");
        EXPECT_EQ(again.out, std::to_string(speeds) + "\n") << again.err;
    }
    if (!haveXmllint)
        GTEST_SKIP() << "xmllint is not installed (libxml2-utils): the files were not validated";
}

TEST_F(Gpx11OutputTest, TheGpxExtensionStaysGpx10)
{
    const std::string log = "'" + source("tests/fixtures/nmea/bu353s4.log").string() + "'";
    ASSERT_EQ(convert(log + " plain.gpx").status, 0);
    EXPECT_EQ(shell("grep -c '^version=\"1.0\"$' plain.gpx").out, "1\n");
    const CommandRun piped = convert("--format gpx11 " + log + " -");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("<gpx version=\"1.1\" creator=\"RoamTrace "), std::string::npos);
}

} // namespace
} // namespace roamtrace::gpsutils
