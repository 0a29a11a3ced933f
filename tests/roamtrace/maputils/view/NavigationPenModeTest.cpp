#include "ViewTestSupport.h"

#include "roamtrace/maputils/view/NavigationPenMode.h"

#include "roamtrace/maputils/model/TiledMap.h"
#include "roamtrace/maputils/model/WaypointList.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

namespace {

using roamtrace::maputils::NavigationPenMode;
using roamtrace::maputils::TiledMap;
using roamtrace::maputils::WaypointList;
using Response = NavigationPenMode::Response;

// The pen on a map set without maps (1 pixel per metre around 0 N 0 E), no widget: a waypoint
// at (100, 100) and one at (200, 100).
class NavigationPenModeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewTestApp(); }
    void SetUp() override
    {
        ASSERT_TRUE(list.addLast(QPoint(100, 100), set));
        ASSERT_TRUE(list.addLast(QPoint(200, 100), set));
        list.setSelectedWaypoint(-1);
        list.setWaypointsChanged(false);
    }
    QPoint pixelOf(int index)
    {
        roamtrace::gpsutils::GeoDirection scratch;
        QPoint at;
        return list.getMapPointFromPosition(index, scratch, at, set);
    }

    roamtrace::test::ScratchDir dir;
    TiledMap set{ QString::fromStdString((dir / "nomaps").string()) };
    WaypointList list;
    NavigationPenMode pen{ list };
};

// A tap on free map appends a waypoint, unless locked; on a waypoint (within 12 pixels) it
// selects it, locked or not, and a second tap keeps it selected.
TEST_F(NavigationPenModeTest, TapAppendsOrSelects)
{
    const struct {
        const char* name;
        bool locked;
        QPoint at;
        Response response;
        int size, selected;
    } rows[] = {
        { "free map", false, { 150, 160 }, Response::REDRAW, 3, 2 },
        { "free map, locked", true, { 150, 200 }, Response::NOTHING, 3, 2 },
        { "11 pixels from a waypoint", true, { 211, 100 }, Response::REDRAW_AREA, 3, 1 },
        { "the selected waypoint", true, { 200, 100 }, Response::REDRAW_AREA, 3, 1 },
        { "12 pixels from a waypoint", false, { 100, 112 }, Response::REDRAW, 4, 3 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        list.setWPLocked(row.locked);
        const NavigationPenMode::Outcome out = pen.tap(row.at, set);
        EXPECT_EQ(out.response, row.response);
        EXPECT_EQ(list.getSize(), row.size);
        EXPECT_EQ(list.getSelectedWaypoint(), row.selected);
        if (out.response == Response::REDRAW_AREA) {
            EXPECT_EQ(out.area, QRect(pixelOf(1) - QPoint(12, 12), QSize(24, 24))); // around the waypoint
        }
    }
}

// A drag that starts on a waypoint of an unlocked list moves it at the release, the handle
// following the pen; any other drag moves the map, whatever it passes over.
TEST_F(NavigationPenModeTest, DragMovesTheWaypointItStartsOnOrElseTheMap)
{
    pen.press(QPoint(103, 98));
    EXPECT_EQ(pen.drag(QPoint(120, 120), QPoint(), set).response, Response::REPAINT);
    EXPECT_EQ(pen.drag(QPoint(140, 150), QPoint(), set).response, Response::REPAINT);
    EXPECT_EQ(pen.dragHandle(), QPoint(140, 150));
    EXPECT_EQ(list.getSelectedWaypoint(), 0);
    EXPECT_FALSE(list.isWaypointsChanged()); // not before the release
    EXPECT_EQ(pen.release(QPoint(140, 150), QPoint(), set).response, Response::REDRAW);
    EXPECT_FALSE(pen.isDraggingWaypoint());
    EXPECT_EQ(pixelOf(0), QPoint(140, 150));
    EXPECT_TRUE(list.isWaypointsChanged());

    // The map image shifted by a move not yet rebuilt: the symbols are where the pen sees them.
    list.setWaypointsChanged(false);
    pen.press(QPoint(230, 110));
    EXPECT_EQ(pen.drag(QPoint(240, 110), QPoint(30, 10), set).response, Response::REPAINT);
    static_cast<void>(pen.release(QPoint(250, 130), QPoint(30, 10), set));
    EXPECT_EQ(pixelOf(1), QPoint(220, 120));

    const struct {
        const char* name;
        bool locked;
        QPoint press;
    } pans[] = { { "from free map over a waypoint", false, { 60, 60 } },
        { "locked, from a waypoint", true, { 140, 150 } } };
    for (const auto& row : pans) {
        SCOPED_TRACE(row.name);
        list.setWPLocked(row.locked);
        list.setWaypointsChanged(false);
        pen.press(row.press);
        EXPECT_EQ(pen.drag(QPoint(140, 150), QPoint(), set).response, Response::PAN);
        EXPECT_EQ(pen.drag(QPoint(220, 120), QPoint(), set).response, Response::PAN);
        EXPECT_FALSE(pen.isDraggingWaypoint());
        static_cast<void>(pen.release(QPoint(10, 10), QPoint(), set));
        EXPECT_EQ(pixelOf(0), QPoint(140, 150));
        EXPECT_FALSE(list.isWaypointsChanged());
    }
}

// A hold opens the waypoint menu on a waypoint and the map menu on free map, and keeps what
// the menu's items act on; without that menu it does nothing and keeps the last.
TEST_F(NavigationPenModeTest, HoldOpensTheMenuOfWhatIsUnderThePen)
{
    EXPECT_EQ(pen.heldWaypoint(), -1);
    EXPECT_EQ(pen.hold(QPoint(198, 104), set, true, true).response, Response::MENU_ON_WAYPOINT);
    EXPECT_EQ(pen.heldWaypoint(), 1);
    EXPECT_EQ(pen.hold(QPoint(30, 40), set, true, true).response, Response::MENU_ON_MAP);
    EXPECT_EQ(pen.heldPoint(), QPoint(30, 40));
    EXPECT_EQ(pen.hold(QPoint(100, 100), set, false, true).response, Response::NOTHING);
    EXPECT_EQ(pen.hold(QPoint(50, 60), set, true, false).response, Response::NOTHING);
    EXPECT_EQ(pen.heldWaypoint(), 1);
    EXPECT_EQ(pen.heldPoint(), QPoint(30, 40));
    EXPECT_FALSE(list.isWaypointsChanged());
}

} // namespace
