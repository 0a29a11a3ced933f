#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace roamtrace::maputils::test {
namespace {

using gpsutils::GeoPoint;
using gpsutils::TrackPoint;
using gpsutils::TrackRecord;

const QPen kVisited(QColor(255, 0, 0), 2);
const QPen kAhead(QColor(0, 0, 255), 2);
constexpr double kMetresPerDegree = GeoPoint::ER * 3.141592653589793 / 180.0;

class MapTrackTest : public ScratchDirTest {
protected:
    // No maps: 1 pixel per metre around 0 N 0 E, pixel (0, 0) at the centre.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        myPlane = std::make_unique<TiledMap>(qpath("nomaps"));
    }
    TiledMap& plane() { return *myPlane; }
    std::unique_ptr<TiledMap> myPlane;
};

TEST_F(MapTrackTest, AddingKeepsCumulativeLengthsAndSelectsTheNewPoint)
{
    MapTrack track(kVisited, kAhead);
    for (int x : { 0, 100, 200 }) {
        track.addLast(QPoint(x, 0), plane());
    }
    ASSERT_EQ(track.getSize(), 3);
    EXPECT_NEAR(track.getPointAt(0)->lengthHere, 0.0, 1e-6);
    EXPECT_NEAR(track.getPointAt(1)->lengthHere, 100.0, 1e-3);
    EXPECT_NEAR(track.getPointAt(2)->lengthHere, 200.0, 1e-3);
    EXPECT_NEAR(track.getTotalLength(), 200.0, 1e-3);
    EXPECT_EQ(track.getIndexSelected(), 2);
    EXPECT_EQ(track.getIndexNext(), 0);
    EXPECT_EQ(track.getPointAt(3), nullptr);
    EXPECT_EQ(track.getPointAt(-1), nullptr);

    track.movePointAt(2, QPoint(100, 50), plane());
    EXPECT_NEAR(track.getTotalLength(), 150.0, 1e-3);
    EXPECT_EQ(track.getIndexSelected(), 2);
}

TEST_F(MapTrackTest, RemovingRecomputesLengthsAndSelection)
{
    MapTrack track(kVisited, kAhead);
    for (int x : { 0, 100, 300 }) {
        track.addLast(QPoint(x, 0), plane());
    }
    track.setNextTo(2);
    track.removeAt(1);
    EXPECT_EQ(track.getSize(), 2);
    EXPECT_EQ(track.getIndexSelected(), 1); // the former third point
    EXPECT_EQ(track.getIndexNext(), 0);
    EXPECT_NEAR(track.getTotalLength(), 300.0, 1e-3);
    track.removeAt(1); // the last: the new last is selected
    EXPECT_EQ(track.getIndexSelected(), -1);
    EXPECT_EQ(track.getTotalLength(), 0.0);
    EXPECT_EQ(track.getPointAt(0)->lengthHere, 0.0);
    track.removeAt(5);
    EXPECT_EQ(track.getSize(), 1);
    track.removeAt(0);
    EXPECT_EQ(track.getSize(), 0);
    EXPECT_EQ(track.getIndexNext(), 0);
    track.removeAll();
    EXPECT_EQ(track.getIndexNext(), -1);
}

TEST_F(MapTrackTest, SelectionWrapsAndNextStopsAtTheLastPoint)
{
    MapTrack track(kVisited, kAhead);
    track.selectNext(1); // nothing without points
    EXPECT_EQ(track.getIndexSelected(), -1);
    for (int x = 0; x < 5; ++x) {
        track.addLast(QPoint(x * 50, 0), plane());
    }
    track.selectNext(1);
    EXPECT_EQ(track.getIndexSelected(), 0);
    track.setSelectedIndex(-7);
    track.selectNext(-1);
    EXPECT_EQ(track.getIndexSelected(), 4);
    track.setSelectedIndex(5); // ignored
    EXPECT_EQ(track.getIndexSelected(), 4);

    track.setNextTo(4);
    track.visitNext();
    EXPECT_EQ(track.getIndexNext(), 4);
    track.setNextTo(99);
    EXPECT_EQ(track.getIndexNext(), 5);
    EXPECT_EQ(track.getNext(), nullptr);
    track.visitNext();
    EXPECT_EQ(track.getIndexNext(), 5);
    track.setNextTo(-3);
    EXPECT_EQ(track.getIndexNext(), -1);

    track.reverse();
    EXPECT_EQ(track.getIndexSelected(), 0);
    EXPECT_EQ(track.getIndexNext(), 0);
    EXPECT_NEAR(track.getPointAt(4)->lengthHere, 200.0, 1e-3);
    EXPECT_NEAR(track.getPointAt(0)->lon, 200.0 / kMetresPerDegree, 1e-7);
}

TEST_F(MapTrackTest, ClosestPointOnScreenIsStrictlyWithinTheDistance)
{
    MapTrack track(kVisited, kAhead);
    for (QPoint p : { QPoint(11, 0), QPoint(0, 12), QPoint(-11, 0) }) {
        track.addLast(p, plane());
    }
    EXPECT_EQ(track.indexOfClosestPoint(QPoint(0, 0), 12, plane()), 2); // tie: higher index
    track.removeAt(2);
    track.removeAt(0);
    EXPECT_EQ(track.indexOfClosestPoint(QPoint(0, 0), 12, plane()), -1); // exactly 12 away
    EXPECT_EQ(track.indexOfClosestPoint(QPoint(0, 1), 12, plane()), 0);
    QPoint result(-5, -5);
    EXPECT_EQ(track.getMapPointFromPosition(3, plane().vpNorth, result, plane()), QPoint(-5, -5));
}

TEST_F(MapTrackTest, ArrowVertices)
{
    std::array<int, 3> px{};
    std::array<int, 3> py{};
    MapTrack::arrowTriangle(std::sin(0.0), std::cos(0.0), px, py);
    EXPECT_EQ(px, (std::array<int, 3>{ 0, 3, -3 }));
    EXPECT_EQ(py, (std::array<int, 3>{ -6, 3, 3 }));
    const double east = 90.0 * 0.017453292519943295;
    MapTrack::arrowTriangle(std::sin(east), std::cos(east), px, py);
    EXPECT_EQ(px, (std::array<int, 3>{ 6, -3, -3 }));
    EXPECT_EQ(py, (std::array<int, 3>{ 0, 3, -3 }));
}

TEST_F(MapTrackTest, DrawingUsesBothPensArrowsAndTheLonePointTriangle)
{
    QImage img(120, 120, QImage::Format_RGB32);
    auto drawn = [&](MapTrack& track, QRect r) {
        img.fill(Qt::white);
        QPainter g(&img);
        track.drawIn(g, r, plane());
    };
    plane().gpCenter.iX = 0;
    plane().gpCenter.iY = 0;
    MapTrack track(kVisited, kAhead);
    // East along y = 60, then north along x = 60: the arrow at the corner points north.
    for (QPoint p : { QPoint(10, 60), QPoint(60, 60), QPoint(60, 10) }) {
        track.addLast(p, plane());
    }
    track.setSelectedIndex(-1);
    track.setNextTo(1);
    drawn(track, img.rect());
    EXPECT_EQ(img.pixel(30, 60), kVisited.color().rgb());
    EXPECT_EQ(img.pixel(60, 30), kAhead.color().rgb());

    MapTrack straight(kVisited, kAhead);
    for (QPoint p : { QPoint(10, 60), QPoint(60, 60), QPoint(110, 60) }) {
        straight.addLast(p, plane());
    }
    straight.setSelectedIndex(-1);
    drawn(straight, img.rect());
    // Next is 0: every leg is ahead. The arrow points east, off the line.
    EXPECT_EQ(img.pixel(59, 58), kAhead.color().rgb());
    EXPECT_EQ(img.pixel(59, 56), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(30, 57), qRgb(255, 255, 255)); // no arrow within 32 pixels
    track.setNextTo(99); // all visited: one pen
    drawn(track, img.rect());
    EXPECT_EQ(img.pixel(60, 30), kVisited.color().rgb());
    // Legs with both ends outside the area are skipped.
    drawn(track, QRect(0, 0, 5, 5));
    EXPECT_EQ(img.pixel(30, 60), qRgb(255, 255, 255));

    MapTrack lone(kVisited, kAhead);
    lone.addLast(QPoint(100, 100), plane());
    drawn(lone, QRect(0, 0, 10, 10)); // drawn even outside the area
    EXPECT_EQ(img.pixel(100, 101), kAhead.color().rgb());
    // The handle inverts what is under it.
    lone.setSelectedIndex(0);
    drawn(lone, img.rect());
    EXPECT_EQ(img.pixel(98, 98), qRgb(0, 0, 0));
}

TEST_F(MapTrackTest, WaypointFileRoundTripAndOnlyTheLastTrackOfALog)
{
    MapTrack track(kVisited, kAhead);
    for (int x : { 0, 100, 300 }) {
        track.addLast(QPoint(x, -x), plane());
    }
    ASSERT_TRUE(track.writeToFile(path("wp.txt")));
    MapTrack back(kVisited, kAhead);
    ASSERT_TRUE(back.loadFromFile(path("wp.txt")));
    EXPECT_EQ(back.getSize(), 3);
    EXPECT_NEAR(back.getTotalLength(), track.getTotalLength(), 0.5); // 6 decimals kept
    EXPECT_EQ(back.getIndexSelected(), 0);
    EXPECT_EQ(back.getIndexNext(), 0);

    // Two tracks: the duration falls back to 0 where the second one starts.
    TrackRecord log;
    for (int k = 0; k < 5; ++k) {
        TrackPoint& p = log.addTrackPoint();
        p.lat = 45.0 + k * 0.001;
        p.lon = 6.0;
        p.durationHere = k < 3 ? k * 10.0 : (k - 3) * 10.0;
    }
    ASSERT_TRUE(gpsutils::writeLogFile(log, path("two.txt")));
    ASSERT_TRUE(back.loadFromFile(path("two.txt")));
    EXPECT_EQ(back.getSize(), 2);
    EXPECT_NEAR(back.getPointAt(0)->lat, 45.003, 1e-6);

    // Plain position lines become track points with lengths.
    TrackRecord plain;
    plain.addGeoPoint(GeoPoint(45.0, 6.0, 10.0));
    plain.addGeoPoint(GeoPoint(45.001, 6.0, 10.0));
    ASSERT_TRUE(gpsutils::writeLogFile(plain, path("plain.txt")));
    ASSERT_TRUE(back.loadFromFile(path("plain.txt")));
    ASSERT_NE(back.getPointAt(1), nullptr);
    EXPECT_NEAR(back.getPointAt(1)->lengthHere, 111.2, 0.5);

    write("bad.txt", "this is no log line\n");
    EXPECT_FALSE(back.loadFromFile(path("bad.txt")));
    EXPECT_EQ(back.getSize(), 0);
    EXPECT_EQ(back.getIndexSelected(), -1);
    EXPECT_EQ(back.getIndexNext(), -1);
    const auto absent = back.loadFromFile(path("absent.txt"));
    ASSERT_FALSE(absent);
    EXPECT_NE(absent.problem().text().find("absent.txt"), std::string::npos) << absent.problem().text();
    const auto unwritten = track.writeToFile(path("no/dir/wp.txt"));
    ASSERT_FALSE(unwritten);
    EXPECT_NE(unwritten.problem().text().find("wp.txt"), std::string::npos) << unwritten.problem().text();
}

// A file of another kind is no waypoint list: refused with the line and the reason, and the
// list is left empty (no phantom waypoint from an image's bytes).
TEST_F(MapTrackTest, AnImageIsNoWaypointFile)
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(90, 140, 60));
    ASSERT_TRUE(photo.save(qpath("photo.jpg"), "JPEG"));
    struct Row {
        const char* file;
        const char* reason;
    };
    for (const Row& r : { Row{ "photo.jpg", "photo.jpg: line 1: binary data" } }) {
        MapTrack back(kVisited, kAhead);
        back.addLast(QPoint(10, 10), plane());
        const auto loaded = back.loadFromFile(path(r.file));
        ASSERT_FALSE(loaded) << r.file;
        EXPECT_NE(loaded.problem().text().find(r.reason), std::string::npos) << loaded.problem().text();
        EXPECT_EQ(back.getSize(), 0) << r.file;
        EXPECT_EQ(back.getTotalLength(), 0.0);
    }
}

TEST_F(MapTrackTest, SharedRecordShowsItsOwnersPoints)
{
    TrackRecord shared;
    TrackPoint& first = shared.addTrackPoint();
    first.lat = 0.0;
    first.lon = 0.0;
    first.lengthHere = 0.0;
    TrackPoint& second = shared.addTrackPoint();
    second.lat = 0.0;
    second.lon = 0.001;
    second.lengthHere = 111.0;
    MapTrack track(kVisited, kAhead, shared);
    EXPECT_EQ(track.getTotalLength(), 111.0); // taken from the last point
    EXPECT_EQ(track.getIndexSelected(), -1);
    EXPECT_EQ(track.getIndexNext(), 0);
    shared.addTrackPoint().lat = 0.001;
    EXPECT_EQ(track.getSize(), 3);
}

} // namespace
} // namespace roamtrace::maputils::test
