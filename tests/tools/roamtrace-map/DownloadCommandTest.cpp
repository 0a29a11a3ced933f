#include "tests/support/CommandRun.h"
#include "tests/support/LoopbackTileServer.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using roamtrace::testing::CommandRun;
using roamtrace::testing::LoopbackTileServer;

// roamtrace-map download against a tile server on the loopback.
class DownloadCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(myServer.port(), 0);
        fs::create_directories(myDir / "out");
        // A walk up a valley, as the demo outing's, as a GPX track.
        std::ofstream(myDir / "walk.gpx") << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">"
                                             "<trk><trkseg><trkpt lat=\"46.6215\" lon=\"8.0410\"/>"
                                             "<trkpt lat=\"46.6300\" lon=\"8.0500\"/><trkpt lat=\"46.6400\" "
                                             "lon=\"8.0560\"/></trkseg></trk></gpx>\n";
    }
    CommandRun run(const std::string& args) const
    {
        return roamtrace::testing::runCommand(std::string(ROAMTRACE_MAP) + " " + args, myDir / "out");
    }
    std::string p(const std::string& name) const { return (myDir / name).string(); }
    std::string corridorArgs(const std::string& out) const
    {
        return "download '" + myServer.tileTemplate() + "' --corridor " + p("walk.gpx") + ",300 --zoom 13-15 -o " +
            p(out);
    }
    // Each tile path the server answered with a tile, and how often.
    std::map<std::string, int> answered() const
    {
        std::map<std::string, int> n;
        for (const auto& r : myServer.log()) {
            if (r.status == 200) {
                ++n[r.path];
            }
        }
        return n;
    }

    roamtrace::test::ScratchDir myScratch;
    const fs::path& myDir = myScratch.path();
    LoopbackTileServer myServer;
};

TEST_F(DownloadCommandTest, CorridorDownloadIsPoliteAndMakesAnImportableFile)
{
    myServer.delayMs = 10;
    const CommandRun r = run(corridorArgs("walk.mbtiles"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The plan comes before the first request: count and size.
    EXPECT_NE(r.out.find(" tiles in all; to fetch: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" MB\n"), std::string::npos) << r.out;
    const auto log = myServer.log();
    ASSERT_FALSE(log.empty());
    for (const auto& q : log) {
        EXPECT_EQ(q.userAgent, "RoamTrace/2.0.3 (+http://roamtrace.example.org)") << q.path;
    }
    for (const auto& [path, n] : answered()) {
        EXPECT_EQ(n, 1) << path;
    }
    EXPECT_LE(myServer.peakConnections(), 2);
    EXPECT_LE(myServer.peakRequests(), 2);
    EXPECT_NE(r.out.find(std::to_string(log.size()) + " tiles fetched, 0 already there, 0 failed"), std::string::npos)
        << r.out;
    // With the server gone, the file alone makes maps.
    myServer.stop();
    const CommandRun again = run(corridorArgs("walk.mbtiles"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("to fetch: 0 tiles"), std::string::npos) << again.out;
    fs::create_directories(myDir / "maps");
    const CommandRun imported = run("import " + p("walk.mbtiles") + " --out " + p("maps"));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find(".mpr"), std::string::npos) << imported.out;
}

TEST_F(DownloadCommandTest, ResumesAfterKill9WithoutAskingForATileTwice)
{
    constexpr int K = 5;
    myServer.serveLimit = K; // then every request is held unanswered
    const std::string out = p("kill.mbtiles");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const std::string tmpl = myServer.tileTemplate();
        const std::string corridor = p("walk.gpx") + ",300";
        ::execl(ROAMTRACE_MAP, ROAMTRACE_MAP, "download", tmpl.c_str(), "--corridor", corridor.c_str(), "--zoom",
            "13-15", "-o", out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // K answered and two more asked: the client stores a tile before it asks for the next, so
    // the K tiles are committed once both held requests have come.
    const bool held = myServer.awaitRequests(K + 2, std::chrono::seconds(30));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(held);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(myServer.served(), K);
    myServer.serveLimit = -1;
    myServer.release();
    const CommandRun r = run(corridorArgs("kill.mbtiles"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(K) + " already there, 0 failed"), std::string::npos) << r.out;
    for (const auto& [path, n] : answered()) {
        EXPECT_EQ(n, 1) << path;
    }
}

TEST_F(DownloadCommandTest, RefusesWhatTheSourceForbidsBeforeAnyRequest)
{
    // OpenStreetMap's rules: more than 250 tiles at zoom 13 or more are refused; nothing is
    // asked, of the loopback or of anyone.
    const CommandRun r = run("download OpenStreetMap --area 46.5,7.9,46.7,8.2 --zoom 12-15 -o " + p("osm.mbtiles"));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(
        r.err.find("download refused before any request: OpenStreetMap allows no bulk download"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tile usage policy"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("osm.mbtiles")));
    // The user's list may not lift them for the same host.
    std::ofstream(myDir / "tilesources.ini")
        << "[Mine]\nurl=https://tile.openstreetmap.org/{z}/{x}/{y}.png\nbulk=yes\n";
    const CommandRun mine = run("download Mine --sources " + p("tilesources.ini") +
        " --area 46.5,7.9,46.7,8.2 --zoom 12-15 -o " + p("osm.mbtiles"));
    EXPECT_EQ(mine.status, 4) << mine.err;
    for (const char* args : { "download", "download OpenTopoMap --zoom 3 -o x.mbtiles",
             "download OpenTopoMap --area 1,2,3 --zoom 3 -o x.mbtiles",
             "download OpenTopoMap --area 46,7,47,8 --zoom 9-a -o x.mbtiles",
             "download Nonesuch --area 46,7,47,8 --zoom 3 -o x.mbtiles",
             "download OpenTopoMap --area 46,7,47,8 --corridor w.gpx,3 --zoom 3 -o x.mbtiles" }) {
        EXPECT_EQ(run(args).status, 2) << args;
    }
    EXPECT_TRUE(myServer.log().empty());
}

} // namespace
