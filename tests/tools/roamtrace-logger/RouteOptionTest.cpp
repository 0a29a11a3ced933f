/*
 * Runs the logger as a separate command on simulated walks along a planned route and judges it
 * from outside, by exit status, standard output and standard error. Each test first writes its GPX
 * route and NMEA recording into the scratch directory, then passes their paths on the command
 * line. The fixture points the logger's home into that same directory, so a test controls the
 * settings by writing roamtrace.ini there before the run.
 */
#include "tests/support/CommandRun.h"
#include "tests/support/RouteNmea.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A final newline adds no empty entry, and empty text gives an empty vector, so callers check the
// size before they index or call back().
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class RouteOptionTest : public ::testing::Test {
protected:
    // The arguments are pasted into the command text unchanged, so callers put single quotes
    // around each path; a path that itself held a single quote would break the command.
    roamtrace::testing::CommandRun run(const std::string& args)
    {
        return roamtrace::testing::runCommand(
            "ROAMTRACE_HOME='" + (scratch.path() / "home").string() + "' '" + ROAMTRACE_LOGGER + "' " + args,
            scratch.path());
    }
    roamtrace::test::ScratchDir scratch;
};

// The demo outing planned as a GPX track, walked with a 70 m detour to the right between
// 300 and 600 m: the logger says it is on the route, off it once, back on it, and arrived.
TEST_F(RouteOptionTest, ADetourIsAlarmedOnceAndTheReturnSaid)
{
    const std::vector<roamtrace::testing::RoutePoint> route = roamtrace::testing::demoOutingRoute();
    const fs::path gpx = scratch / "planned.gpx";
    roamtrace::testing::writeText(gpx, roamtrace::testing::gpxTrack(route));
    // The bounds are strict and there is no ramp: the offset is 0 at 300 m, 70 at 450 m and 0
    // again at 600 m.
    const auto detour = [](double s) { return s > 300 && s < 600 ? 70.0 : 0.0; };
    const fs::path walk = scratch / "walk.nmea";
    roamtrace::testing::writeText(walk, roamtrace::testing::walkNmea(roamtrace::testing::walk(route, 4.5, detour)));

    const roamtrace::testing::CommandRun r = run("--replay '" + walk.string() + "' --fast --route '" + gpx.string() +
        "' --log '" + (scratch / "log.txt").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> said = lines(r.out);
    // A repeated alarm would add a fifth line. The assertion also stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(said.size(), 4u) << r.out;
    EXPECT_TRUE(std::regex_match(said[0], std::regex("on route: 3\\.98 km to go, climb [0-9]+ m, descent [0-9]+ m")))
        << said[0];
    EXPECT_TRUE(std::regex_match(said[1], std::regex("off route by (5[0-9]|6[0-9]|70) m: back [0-9]{3}°"))) << said[1];
    // The detour ends 600 m into the 3.98 km, which leaves about 3.38 km; the pattern accepts 3.30
    // to 3.49, so the return may be noticed a little later.
    EXPECT_TRUE(std::regex_match(said[2], std::regex("back on route: 3\\.[34][0-9] km to go, .*"))) << said[2];
    EXPECT_EQ(said[3], "arrived");
}

// The alarm takes the application's settings: the 70 m detour is off route beyond 50 m (the
// default) or 60 m, not beyond 100 m, nor when every fix's HDOP is above the limit; a value out
// of its range is said and the default kept.
TEST_F(RouteOptionTest, TheAlarmTakesTheSettingsFile)
{
    const std::vector<roamtrace::testing::RoutePoint> route = roamtrace::testing::demoOutingRoute();
    const fs::path gpx = scratch / "planned.gpx";
    roamtrace::testing::writeText(gpx, roamtrace::testing::gpxTrack(route));
    std::vector<roamtrace::testing::WalkFix> fixes =
        roamtrace::testing::walk(route, 4.5, [](double s) { return s > 300 && s < 600 ? 70.0 : 0.0; });
    const fs::path walk = scratch / "walk.nmea";
    roamtrace::testing::writeText(walk, roamtrace::testing::walkNmea(fixes));
    // walk.nmea is already written, so only the second recording gets the poor HDOP. Its value of
    // 3 lies between the limits of 2 and 5 tried below.
    for (roamtrace::testing::WalkFix& f : fixes)
        f.hdop = 3.0;
    const fs::path poorWalk = scratch / "poor.nmea";
    roamtrace::testing::writeText(poorWalk, roamtrace::testing::walkNmea(fixes));
    // Null settings mean no file at all, and a null warning means standard error must not mention
    // roamtrace.ini. In the last row 5000 is refused, the default of 50 m stays, and the 70 m
    // detour still raises the alarm.
    const struct {
        const char* settings;
        const fs::path& walked;
        bool offRoute;
        const char* warning;
    } rows[] = {
        { nullptr, walk, true, nullptr },
        { "OffRouteDistance=60\n", walk, true, nullptr },
        { "OffRouteDistance=100\nOffRouteInterval=0\n", walk, false, nullptr },
        { "OffRouteHdop=5\n", poorWalk, true, nullptr },
        { "OffRouteHdop=2\n", poorWalk, false, nullptr },
        { "OffRouteDistance=5000\n", walk, true, "OffRouteDistance takes a decimal number from 10 to 2000" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.settings ? row.settings : "no settings file");
        // All rows share one scratch directory, so the home is emptied to keep an earlier row's
        // settings out of this run.
        fs::remove_all(scratch / "home");
        fs::create_directories(scratch / "home");
        if (row.settings)
            roamtrace::testing::writeText(scratch / "home" / "roamtrace.ini", row.settings);
        const roamtrace::testing::CommandRun r = run("--replay '" + row.walked.string() + "' --fast --route '" +
            gpx.string() + "' --log '" + (scratch / "log.txt").string() + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> said = lines(r.out);
        const bool off = std::any_of(
            said.begin(), said.end(), [](const std::string& l) { return l.rfind("off route by ", 0) == 0; });
        EXPECT_EQ(off, row.offRoute) << r.out;
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), "arrived") << r.out;
        if (row.warning)
            EXPECT_NE(r.err.find(row.warning), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("roamtrace.ini"), std::string::npos) << r.err;
    }
}

TEST_F(RouteOptionTest, ARouteThatCannotBeFollowedIsRefused)
{
    const fs::path empty = scratch / "empty.gpx";
    roamtrace::testing::writeText(empty, "<?xml version=\"1.0\"?><gpx version=\"1.1\"></gpx>\n");
    const fs::path broken = scratch / "broken.gpx";
    roamtrace::testing::writeText(broken, "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\">");
    const fs::path walk = scratch / "walk.nmea";
    // One default fix is enough here, because the route is what has to make the run fail.
    roamtrace::testing::writeText(walk, roamtrace::testing::walkNmea({ {} }));
    for (const fs::path& file : { empty, broken, scratch / "missing.gpx" }) {
        const roamtrace::testing::CommandRun r = run("--replay '" + walk.string() + "' --fast --route '" +
            file.string() + "' --log '" + (scratch / "log.txt").string() + "'");
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.err.find("cannot follow the route: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(file.filename().string()), std::string::npos) << r.err;
    }
    // The same empty route gave status 1 above; combined with --fixes it must give 2, which keeps
    // the two refusals distinguishable.
    EXPECT_EQ(run("--route '" + empty.string() + "' --fixes").status, 2);
}

} // namespace
