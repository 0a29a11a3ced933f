#include "tests/support/CommandRun.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/SyntheticMap.h"

#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "tests/support/ScratchDir.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using roamtrace::testing::CommandRun;
using roamtrace::testsupport::SyntheticMap;

class RoamtraceMapTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(myDir / "out"); }

    CommandRun run(const std::string& args) const
    {
        return roamtrace::testing::runCommand(std::string(ROAMTRACE_MAP) + " " + args, myDir / "out");
    }
    std::string p(const std::string& name) const { return (myDir / name).string(); }
    // A 400 x 300 scan at 0.5 px/m, calibrated by three points.
    void writeScan(const std::string& name = "scan")
    {
        ASSERT_TRUE(myTruth.codedImage().save(QString::fromStdString(p(name + ".png"))));
        ASSERT_TRUE(myTruth.writeReference(
            p(name + ".mpr"), name + ".png", { QPoint(10, 10), QPoint(390, 290), QPoint(200, 20) }));
    }

    SyntheticMap myTruth{ 45.5, 6.25, 400, 300, 0.5 };
    roamtrace::test::ScratchDir myScratch;
    const fs::path& myDir = myScratch.path();
};

TEST_F(RoamtraceMapTest, CommandLineErrorsExitTwo)
{
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_NE(run("--help").out.find("findpair"), std::string::npos);
    EXPECT_EQ(run("--version").status, 0);
    EXPECT_EQ(run("--version").out.find("roamtrace-map (RoamTrace) 2."), 0u) << run("--version").out;
    for (const char* args :
        { "", "frobnicate x", "position", "position m.png 1", "pixel m.png 91 0", "position m.png 1.5 2",
            "split m.png 1", "render d --scale 1", "render d --center 1,2 --scale -1 --size 10x10 -o x.png",
            "render d --center 1,2 --scale 1 --size 10 -o x.png" }) {
        const CommandRun r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("Usage"), std::string::npos) << args;
    }
}

TEST_F(RoamtraceMapTest, InfoPerMapAndItsFailures)
{
    writeScan();
    CommandRun r = run(p("scan.png"));
    EXPECT_EQ(r.status, 2);
    r = run("info " + p("scan.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("size 400x300\npoints 3\npair "), std::string::npos) << r.out;
    // 0.5 from all three points fitted together (the pair alone gave 0.49...).
    EXPECT_NE(r.out.find("scale 0.50000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfit 3 points, rotated 0.0\u00b0, largest residual 0.0 px\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bounds 45."), std::string::npos) << r.out;

    r = run("info " + p("absent.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("absent.mpr"), std::string::npos) << r.err;

    // A directory: every map, and one whose image is missing fails the run.
    ASSERT_TRUE(myTruth.writeReference(p("ghost.mpr"), "ghost.png", { QPoint(1, 1), QPoint(300, 200) }));
    r = run("info " + myDir.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("ghost.png"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("scan.mpr"), std::string::npos);
    EXPECT_NE(r.out.find("set 2 calibrated maps"), std::string::npos) << r.out;
}

// info --grid adds each map's centre in that format and writes the set's centre in it; the
// bounds stay degrees. A grid without the position fails the run in words.
TEST_F(RoamtraceMapTest, InfoWritesTheCentresInTheGridAskedFor)
{
    writeScan();
    CommandRun r = run("info " + p("scan.png") + " --grid mgrs1km");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ncentre 32TKR 85 42\n"), std::string::npos) << r.out; // 45.5 N 6.25 E
    EXPECT_NE(r.out.find("bounds 45."), std::string::npos) << r.out;
    r = run("info " + p("scan.png"));
    EXPECT_EQ(r.out.find("centre"), std::string::npos) << "no centre line without --grid: " << r.out;

    r = run("info " + myDir.string() + " --grid utm");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("set 1 calibrated maps, centre 32T 0285"), std::string::npos) << r.out;
    r = run("info " + myDir.string());
    EXPECT_NE(r.out.find("set 1 calibrated maps, centre 45.5"), std::string::npos) << r.out;

    r = run("info " + myDir.string() + " --grid osgb");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("scan.mpr: centre 45.5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("outside OSGB36 / British National Grid"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("centre none"), std::string::npos) << r.out;
    r = run("info " + p("scan.png") + " --grid furlongs");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--grid takes dms, deg"), std::string::npos) << r.err;
}

TEST_F(RoamtraceMapTest, PositionAndPixelAgreeWithTheScan)
{
    writeScan();
    const auto truth = myTruth.positionOf(123, 234);
    CommandRun r = run("position " + p("scan.mpr") + " 123 234");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    double lat = 0;
    double lon = 0;
    in >> lat >> lon;
    EXPECT_NEAR(lat, truth.lat, 3e-6);
    EXPECT_NEAR(lon, truth.lon, 3e-6);
    r = run("pixel " + p("scan.png") + " " + r.out.substr(0, r.out.size() - 1));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "123 234\n");

    // A directory: the set's centre at pixel 0 0.
    r = run("pixel " + myDir.string() + " 45.5 6.25");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 0\n");

    fs::copy_file(p("scan.mpr"), p("flat.mpr"));
    std::string one = roamtrace::testing::fileText(p("flat.mpr"));
    one.replace(one.find("\n3,"), 3, "\n1,");
    std::ofstream(p("flat.mpr"), std::ios::binary | std::ios::trunc) << one;
    r = run("position " + p("flat.mpr") + " 1 1");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not calibrated"), std::string::npos) << r.err;
}

// position --grid writes the pixel's position in each format, and pixel reads it back to the
// same pixel (within the grid's truncation to its metre: 0.5 px here); what cannot be written
// or read is said.
TEST_F(RoamtraceMapTest, PositionInEveryGridAndPixelOfItsReference)
{
    writeScan();
    const struct {
        const char* grid;
        const char* starts; // of the position printed
    } rows[] = {
        { "dms", "45\u00b0" },
        { "deg", "45." },
        { "dm", "45\u00b0" },
        { "utm", "32T 0" },
        { "mgrs", "32T" },
        { "mgrs100m", "32T" },
        { "lv95", "2" },
        { "EPSG:32632", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.grid);
        CommandRun r = run("position " + p("scan.mpr") + " 123 234 --grid " + row.grid);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(row.starts, 0), 0u) << r.out;
        std::string reference = r.out.substr(0, r.out.size() - 1);
        if (std::string(row.grid).starts_with("EPSG") || std::string(row.grid) == "lv95")
            reference = std::string(row.grid == std::string("lv95") ? "LV95" : row.grid) + " " + reference;
        std::string quoted; // for the shell, which the minute marks would end
        for (const char c : reference)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        r = run("pixel " + p("scan.png") + " '" + quoted + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(r.err.empty()); // what was understood
        std::istringstream in(r.out);
        int x = 0, y = 0;
        in >> x >> y;
        const int tolerance = std::string(row.grid) == "mgrs100m" ? 50 : 1; // a 100 m square: its centre
        EXPECT_NEAR(x, 123, tolerance) << r.out;
        EXPECT_NEAR(y, 234, tolerance) << r.out;
    }
    CommandRun r = run("position " + p("scan.mpr") + " 123 234 --grid osgb");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("has no osgb reference: outside OSGB36 / British National Grid"), std::string::npos) << r.err;
    r = run("position " + p("scan.mpr") + " 123 234 --grid furlongs");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--grid takes dms, deg"), std::string::npos) << r.err;
    r = run("position " + p("scan.mpr") + " 123 234 --grid EPSG:4326");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("not a projected grid"), std::string::npos) << r.err;
    r = run("pixel " + p("scan.png") + " '32TMN 1234 234'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the easting has 4 digits and the northing 3"), std::string::npos) << r.err;
}

TEST_F(RoamtraceMapTest, FindPairRewritesTheReferenceFile)
{
    writeScan();
    std::string text = roamtrace::testing::fileText(p("scan.mpr"));
    text.replace(text.find("\n3,-1,-1\n"), 9, "\n3,7,7\n\n");
    text.erase(text.find("\n\n"), 1);
    std::ofstream(p("scan.mpr"), std::ios::binary | std::ios::trunc) << text;
    const CommandRun r = run("findpair " + p("scan.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("pair "), 0u) << r.out;
    // Points numbered from 1, as the panel shows them; three points are fitted together.
    EXPECT_NE(r.out.find("\nfit 3 points, rotated 0.0\u00b0, largest residual 0.0 px\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("point 1 10 10 residual 0.0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("point 3 200 20 residual 0."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("point 0 "), std::string::npos) << r.out;
    EXPECT_EQ(roamtrace::testing::fileText(p("scan.mpr")).find("\n3,7,7\n"), std::string::npos);
}

// A reference file read only in part (more points than are read, point lines past line 3's
// count) is never rewritten from what was read: findpair refuses and names the lines.
TEST_F(RoamtraceMapTest, FindPairNeverRewritesAReferenceFileReadInPart)
{
    writeScan();
    const std::string whole = roamtrace::testing::fileText(p("scan.mpr"));
    const std::string head = whole.substr(0, whole.find("\n3,") + 1);
    const std::string points = whole.substr(whole.find('\n', whole.find("\n3,") + 1) + 1);
    std::string many = head + "5000,0,1\n";
    for (int k = 0; k < 5000; k += 3)
        many += points; // three distinct points, again and again
    many.resize(head.size() + 9 + 5000 * (points.size() / 3));
    const struct {
        const char* what;
        std::string text;
        const char* lines;
    } cases[] = {
        { "5003 lines", many, "lines 1004 to 5003 not read" },
        { "past the count", head + "2,0,1\n" + points, "line 6 not read: past the 2 points that line 3 announces" },
    };
    for (const auto& c : cases) {
        std::ofstream(p("scan.mpr"), std::ios::binary | std::ios::trunc) << c.text;
        const CommandRun r = run("findpair " + p("scan.png"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("was read only in part"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.lines), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(roamtrace::testing::fileText(p("scan.mpr")), c.text) << c.what;
    }
}

TEST_F(RoamtraceMapTest, ARotatedScanConvertsThroughTheFitOfAllItsPoints)
{
    SyntheticMap turned(45.5, 6.25, 400, 300, 0.5, 2.0);
    ASSERT_TRUE(turned.codedImage().save(QString::fromStdString(p("turned.png"))));
    ASSERT_TRUE(turned.writeReference(
        p("turned.mpr"), "turned.png", { QPoint(10, 10), QPoint(390, 20), QPoint(380, 290), QPoint(20, 280) }));
    CommandRun r = run("info " + p("turned.mpr"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nfit 4 points, rotated 2.0\u00b0, largest residual 0.0 px\n"), std::string::npos) << r.out;
    const auto truth = turned.positionOf(333, 44);
    r = run("position " + p("turned.mpr") + " 333 44");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    double lat = 0;
    double lon = 0;
    in >> lat >> lon;
    EXPECT_NEAR(lat, truth.lat, 3e-6);
    EXPECT_NEAR(lon, truth.lon, 3e-6);
}

TEST_F(RoamtraceMapTest, SplitWritesCalibratedTiles)
{
    writeScan();
    fs::create_directories(myDir / "tiles");
    CommandRun r = run("split " + p("scan.png") + " 3 --out " + p("tiles"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("scan_2_2.png"), std::string::npos);
    EXPECT_EQ(QImage(QString::fromStdString(p("tiles/scan_2_2.png"))).size(), QSize(132, 100));
    EXPECT_TRUE(fs::exists(p("tiles/scan_0_1.mpr")));
    r = run("split " + p("scan.png") + " 16");
    EXPECT_EQ(r.status, 2); // tiles under 20 pixels
    r = run("split " + p("scan.png") + " 2 --out " + p("new/tiles"));
    EXPECT_EQ(r.status, 0) << r.err; // made when missing
    EXPECT_TRUE(fs::exists(p("new/tiles/scan_1_1.mpr")));
    r = run("split " + p("scan.png") + " 2 --out " + p("scan.png/x"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot make the directory"), std::string::npos) << r.err;
}

TEST_F(RoamtraceMapTest, RenderDrawsTheSetAndItsTracks)
{
    writeScan();
    roamtrace::gpsutils::TrackRecord track;
    for (int k = 0; k < 3; ++k) {
        auto pt = myTruth.positionOf(100 + 50 * k, 150);
        roamtrace::gpsutils::TrackPoint& t = track.addTrackPoint();
        t.lat = pt.lat;
        t.lon = pt.lon;
        t.durationHere = k;
    }
    ASSERT_TRUE(roamtrace::gpsutils::writeLogFile(track, p("track.txt")));
    const auto centre = myTruth.positionOf(200, 150);
    const std::string common = "render " + myDir.string() + " --center " + std::to_string(centre.lat) + "," +
        std::to_string(centre.lon) + " --scale 0.5 --size 120x80";
    CommandRun r = run(common + " --track " + p("track.txt") + " -o " + p("out.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage out(QString::fromStdString(p("out.png")));
    ASSERT_EQ(out.size(), QSize(120, 80));
    QPoint shown;
    ASSERT_TRUE(SyntheticMap::decode(out.pixel(60, 10), shown));
    EXPECT_NEAR(shown.x(), 200, 1);
    EXPECT_NEAR(shown.y(), 120, 1); // 30 rows above the middle
    EXPECT_EQ(out.pixel(35, 40), QColor(220, 40, 220).rgb()); // the track, pixel 150 of the scan

    r = run(common + " --track " + p("absent.txt") + " -o " + p("out2.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("absent.txt"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("out2.png")));
    r = run(common + " -o " + p("no/dir/out.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out.png"), std::string::npos) << r.err;
}

// A reference file is rewritten only under its own name: a copy that names another map's
// image, or a path out of the folder, is refused and nothing is written.
TEST_F(RoamtraceMapTest, FindPairRewritesOnlyItsOwnReferenceFile)
{
    writeScan();
    fs::copy_file(p("scan.mpr"), p("copy.mpr"));
    const std::string scan = roamtrace::testing::fileText(p("scan.mpr"));
    std::string copy = scan;
    copy.replace(copy.find("\n3,-1,-1\n"), 9, "\n2,-1,-1\n");
    std::ofstream(p("copy.mpr"), std::ios::binary | std::ios::trunc) << copy;
    CommandRun r = run("findpair " + p("copy.mpr"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("copy.mpr: line 1 names scan.png, the image of another map"), std::string::npos) << r.err;
    EXPECT_EQ(roamtrace::testing::fileText(p("scan.mpr")), scan);
    EXPECT_EQ(roamtrace::testing::fileText(p("copy.mpr")), copy);

    std::string escape = scan;
    escape.replace(0, escape.find('\n'), "../../etc/passwd");
    std::ofstream(p("escape.mpr"), std::ios::binary) << escape;
    r = run("findpair " + p("escape.mpr"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(p("passwd.mpr")));
    EXPECT_FALSE(fs::exists(myDir / "out" / "passwd.mpr"));
}

// A file that is no map, or does not match its image, is a failure in words (exit 1).
TEST_F(RoamtraceMapTest, BadMapFilesExitOneWithTheReason)
{
    writeScan();
    std::ofstream(p("noise.mpr"), std::ios::binary) << std::string("\x13\x9a\x00\xffq\n\x01\x02,\x7f\n", 11);
    const std::string scan = roamtrace::testing::fileText(p("scan.mpr"));
    std::string negative = scan;
    negative.replace(negative.find("\n400,300\n"), 9, "\n-400,300\n");
    std::ofstream(p("negative.mpr"), std::ios::binary) << negative;
    std::string larger = scan;
    larger.replace(larger.find("\n400,300\n"), 9, "\n800,600\n");
    larger.replace(0, larger.find('\n'), "larger.png");
    fs::copy_file(p("scan.png"), p("larger.png"));
    std::ofstream(p("larger.mpr"), std::ios::binary) << larger;
    struct Row {
        std::string args;
        std::string reason;
    };
    const Row rows[] = {
        { "info " + p("noise.mpr"), "noise.mpr: line 1: no image name" },
        { "split " + p("noise.mpr") + " 2", "noise.mpr: line 1" },
        { "split " + p("negative.mpr") + " 2", "negative.mpr: line 2: impossible image size -400x300" },
        { "split " + p("larger.mpr") + " 2",
            "larger.mpr: declares 800x600 pixels but " + p("larger.png") + " is 400x300" },
    };
    for (const Row& row : rows) {
        const CommandRun r = run(row.args);
        EXPECT_EQ(r.status, 1) << row.args << "\n" << r.err;
        EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
    }
}

// Damaged and oversized images: split refuses them before writing a tile, render keeps an
// earlier picture, and each says why.
TEST_F(RoamtraceMapTest, DamagedAndOversizedImagesAreRefusedInWords)
{
    QImage noise(400, 300, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) | 0xff000000u);
    ASSERT_TRUE(noise.save(QString::fromStdString(p("whole.jpg")), "JPEG"));
    const std::string jpeg = roamtrace::testing::fileText(p("whole.jpg"));
    fs::create_directories(myDir / "maps");
    std::ofstream(p("maps/cut.jpg"), std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
    ASSERT_TRUE(myTruth.writeReference(p("maps/cut.mpr"), "cut.jpg", { QPoint(10, 10), QPoint(390, 290) }));

    CommandRun r = run("split " + p("maps/cut.mpr") + " 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.jpg is damaged: only its upper "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("maps/cut_0_0.png")));

    std::ofstream(p("good.png"), std::ios::binary) << "an earlier render";
    const auto centre = myTruth.positionOf(200, 150);
    r = run("render " + p("maps") + " --center " + std::to_string(centre.lat) + "," + std::to_string(centre.lon) +
        " --scale 0.5 --size 100x100 -o " + p("good.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is damaged: only its upper "), std::string::npos) << r.err;
    EXPECT_EQ(roamtrace::testing::fileText(p("good.png")), "an earlier render");

    // 9000 x 8000 grey pixels in a PNG of a few hundred kilobytes: over the decode budget.
    fs::remove(p("maps/cut.mpr"));
    QImage big(9000, 8000, QImage::Format_Grayscale8);
    big.fill(128);
    ASSERT_TRUE(big.save(QString::fromStdString(p("maps/big.png")), "PNG"));
    big = QImage();
    SyntheticMap wide(45.5, 6.25, 9000, 8000, 0.5);
    ASSERT_TRUE(wide.writeReference(p("maps/big.mpr"), "big.png", { QPoint(10, 10), QPoint(8990, 7990) }));
    r = run("render " + p("maps") + " --center " + std::to_string(centre.lat) + "," + std::to_string(centre.lon) +
        " --scale 0.5 --size 100x100 -o " + p("big-out.png"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("million pixels one decode may take"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("big-out.png")));
}

// A file size limit fails the writes in words; no picture and no tile without its
// reference file is left behind.
TEST_F(RoamtraceMapTest, WriteFailuresAreSaidAndLeaveNothingHalfDone)
{
    writeScan();
    // Noise does not compress: every tile is larger than the limit.
    QImage noise(400, 300, QImage::Format_RGB32);
    std::uint32_t seed = 11;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) | 0xff000000u);
    ASSERT_TRUE(noise.save(QString::fromStdString(p("scan.png"))));
    const auto centre = myTruth.positionOf(200, 150);
    const std::string limit = "ulimit -f 1; "; // 512 bytes: room for a reference file, not a tile
    CommandRun r = roamtrace::testing::runCommand(limit + ROAMTRACE_MAP + " render " + myDir.string() + " --center " +
            std::to_string(centre.lat) + "," + std::to_string(centre.lon) + " --scale 0.5 --size 2000x2000 -o " +
            p("huge.png"),
        myDir / "out");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(p("huge.png") + ": File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(p("huge.png")));

    r = roamtrace::testing::runCommand(
        limit + ROAMTRACE_MAP + " split " + p("scan.png") + " 2 --out " + p("tiles"), myDir / "out");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    for (const auto& e : fs::directory_iterator(myDir / "tiles"))
        ADD_FAILURE() << "left behind: " << e.path();
}

// import: the files written on stdout; a refusal with file and reason exits 1, an existing
// output 3, a bad command line 2; nothing is written by a failed import.
TEST_F(RoamtraceMapTest, ImportWritesCalibratedMapsOrSaysWhyNot)
{
    fs::create_directories(myDir / "maps");
    const std::string make = "cd '" + myDir.string() +
        "' && gdal_create -q -of GTiff -outsize 200 100 -bands 3 "
        "plain.tif && gdal_translate -q -a_srs EPSG:32632 -a_ullr 500000 5300000 "
        "502000 5299000 plain.tif utm.tif";
    ASSERT_EQ(std::system(make.c_str()), 0);
    CommandRun r = run("import " + p("utm.tif") + " --out " + p("maps"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p("maps") + "/utm.png\n" + p("maps") + "/utm.mpr\n");
    r = run("position " + p("maps/utm.mpr") + " 100 50");
    EXPECT_EQ(r.status, 0) << r.err;
    // gdaltransform: 47.848842 9.013373; within one pixel (10 m) with the map's pair transform.
    double lat = 0;
    double lon = 0;
    std::istringstream(r.out) >> lat >> lon;
    EXPECT_NEAR(lat, 47.848842, 9e-5) << r.out;
    EXPECT_NEAR(lon, 9.013373, 13e-5) << r.out;

    r = run("import " + p("utm.tif") + " --out " + p("maps"));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(p("maps") + "/utm.mpr: exists"), std::string::npos) << r.err;

    r = run("import " + p("plain.tif") + " --out " + p("maps"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(p("plain.tif") + ": has no georeferencing"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(myDir / "maps" / "plain.mpr"));

    EXPECT_EQ(run("import " + p("utm.tif") + " --out").status, 2);

    // A folder that does not exist yet is made, as split --out does.
    r = run("import " + p("utm.tif") + " --out " + p("new/maps"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(myDir / "new" / "maps" / "utm.mpr"));

    // A raster calibrated by control points: each one's residual after the files, the bad one
    // marked (20 m off; the fit leaves four fifths of it on the point, a fifth on each other;
    // metres on the map model's sphere, 0.35% short of the ellipsoid's here).
    const std::string gcps = "cd '" + myDir.string() +
        "' && gdal_translate -q -a_srs EPSG:32632 -gcp 0 0 500000 5300000 -gcp 200 0 502000 5300000 "
        "-gcp 0 100 500000 5299000 -gcp 200 100 502000 5299000 -gcp 100 50 501020 5299500 plain.tif gcp.tif";
    ASSERT_EQ(std::system(gcps.c_str()), 0);
    r = run("import " + p("gcp.tif") + " --out " + p("maps"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out.rfind(p("maps") + "/gcp.png\n" + p("maps") + "/gcp.mpr\nground control point 1 (pixel 0, line 0): ", 0),
        0u)
        << r.out;
    EXPECT_NE(r.out.find("\nground control point 4 (pixel 200, line 100): 0.4 px, 4.0"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find("\nground control point 5 (pixel 100, line 50): 1.6 px, 15.9 m (largest)\n"), std::string::npos)
        << r.out;
}

// Ctrl-C or SIGTERM during an import's write leaves no temporary file in the maps folder.
TEST_F(RoamtraceMapTest, ASignalDuringAnImportLeavesNoPartFile)
{
    fs::create_directories(myDir / "maps");
    const std::string make = "cd '" + myDir.string() +
        "' && gdal_create -q -of GTiff -outsize 9000 6000 -bands 3 -burn 10 -burn 200 -burn 30 plain.tif && "
        "gdal_translate -q -a_srs EPSG:32632 -a_ullr 500000 5300000 590000 5240000 plain.tif big.tif";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const fs::path part = myDir / "maps" / ".big.png.part";
    for (const int sig : { SIGINT, SIGTERM }) {
        QProcess tool;
        tool.start(QString::fromLatin1(ROAMTRACE_MAP),
            { QStringLiteral("import"), QString::fromStdString(p("big.tif")), QStringLiteral("--out"),
                QString::fromStdString(p("maps")) });
        ASSERT_TRUE(tool.waitForStarted(-1));
        // Until the import writes, or ends (then there was nothing to stop).
        while (!fs::exists(part) && !tool.waitForFinished(10)) { }
        const bool writing = tool.state() == QProcess::Running;
        ::kill(static_cast<pid_t>(tool.processId()), sig);
        ASSERT_TRUE(tool.state() == QProcess::NotRunning || tool.waitForFinished(-1));
        EXPECT_TRUE(writing) << "the import ended before it could be stopped";
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit) << sig;
        EXPECT_FALSE(fs::exists(part)) << sig;
        EXPECT_FALSE(fs::exists(myDir / "maps" / "big.png")) << sig;
        EXPECT_FALSE(fs::exists(myDir / "maps" / "big.mpr")) << sig;
    }
}

} // namespace

namespace {

// A FIFO named as a map image would block a reader until someone writes to it: every command
// ends with the reason instead (the harness's timeout turns a block into status 137).
TEST_F(RoamtraceMapTest, AFifoAsTheMapImageEndsEveryCommandInWords)
{
    fs::create_directories(myDir / "maps");
    ASSERT_EQ(::mkfifo(p("maps/map.png").c_str(), 0600), 0);
    ASSERT_TRUE(myTruth.writeReference(p("maps/map.mpr"), "map.png", { QPoint(10, 10), QPoint(390, 290) }));
    const auto centre = myTruth.positionOf(200, 150);
    const std::string refused = p("maps/map.png") + ": not a regular file";
    for (const std::string& args :
        { "info " + p("maps/map.mpr"), "info " + p("maps"), "split " + p("maps/map.mpr") + " 2",
            "render " + p("maps") + " --center " + std::to_string(centre.lat) + "," + std::to_string(centre.lon) +
                " --scale 0.5 --size 100x100 -o " + p("out.png"),
            "import " + p("maps/map.png") + " --out " + p("out") }) {
        const CommandRun r = roamtrace::testing::runCommand(
            "timeout -s KILL 60 " + std::string(ROAMTRACE_MAP) + " " + args, myDir / "out");
        EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
        EXPECT_NE(r.err.find(refused), std::string::npos) << args << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(p("out.png")));
    EXPECT_FALSE(fs::exists(p("maps/map_0_0.png")));
}

// A GDAL VRT named .tif whose band reads an http:// URL: the import fails naming the file,
// and the server never hears of it.
TEST_F(RoamtraceMapTest, ImportOfADisguisedVrtReachesNoServer)
{
    roamtrace::testing::LoopbackHttpServer server;
    ASSERT_NE(server.port(), 0);
    std::ofstream(p("map.tif")) << "<VRTDataset rasterXSize=\"64\" rasterYSize=\"64\">\n"
                                   "  <SRS>EPSG:4326</SRS>\n"
                                   "  <GeoTransform>8.0, 0.001, 0, 47.0, 0, -0.001</GeoTransform>\n"
                                   "  <VRTRasterBand dataType=\"Byte\" band=\"1\"><SimpleSource>\n"
                                   "    <SourceFilename>/vsicurl/"
                                << server.url("/track?user=root&amp;host=vm")
                                << "</SourceFilename><SourceBand>1</SourceBand>\n"
                                   "  </SimpleSource></VRTRasterBand>\n</VRTDataset>\n";
    const CommandRun r = roamtrace::testing::runCommand(
        "timeout -s KILL 60 " + std::string(ROAMTRACE_MAP) + " import " + p("map.tif") + " --out " + p("out"), myDir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(p("map.tif") + ": not an image that can be read"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(myDir / "out"));
    EXPECT_EQ(server.requests(std::chrono::milliseconds(1500)), std::vector<std::string>{});
}

} // namespace
