#include "ViewTestSupport.h"

#include "roamtrace/maputils/view/RouteEditor.h"

#include "roamtrace/maputils/model/NavigationGuidance.h"
#include "roamtrace/maputils/model/WaypointList.h"
#include "roamtrace/maputils/view/NavigationPenMode.h"

#include <gtest/gtest.h>

namespace {

using roamtrace::maputils::NavigationGuidance;
using roamtrace::maputils::NavigationPenMode;
using roamtrace::maputils::RouteEditor;
using roamtrace::maputils::WaypointList;

// The editor over a list, its guidance and a pen mode, counting what it has drawn anew.
class RouteEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { viewTestApp(); }
    void addWaypoints(int count)
    {
        for (int k = 0; k < count; ++k)
            ASSERT_TRUE(list.addLastAt(45.0 + 0.01 * k, 6.0));
    }
    double firstLat() { return list.getPointAt(0)->getLat(); }

    WaypointList list;
    NavigationGuidance guidance{ list.track() };
    NavigationPenMode pen{ list };
    int rebuilds = 0;
    int repaints = 0;
    RouteEditor editor{ list, guidance, pen, [this] { ++rebuilds; }, [this] { ++repaints; } };
};

// Without a line of two waypoints (and no followed track) there is no route to turn or take up:
// false, and nothing is drawn anew.
TEST_F(RouteEditorTest, NoRouteBelowTwoWaypoints)
{
    for (const int count : { 0, 1 }) {
        SCOPED_TRACE(count);
        list.resetWaypoints();
        addWaypoints(count);
        rebuilds = repaints = 0;
        EXPECT_FALSE(editor.reverseRoute());
        EXPECT_FALSE(editor.followRouteFromNearest());
        EXPECT_EQ(rebuilds + repaints, 0);
        EXPECT_EQ(list.getSize(), count);
    }
}

// Turning the line through the waypoints turns the list, which is drawn anew; taking the route
// up from the nearest point leaves the list and only repaints.
TEST_F(RouteEditorTest, ReverseTurnsTheWaypointLine)
{
    addWaypoints(3);
    EXPECT_TRUE(editor.reverseRoute());
    EXPECT_NEAR(firstLat(), 45.02, 1e-9);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(editor.followRouteFromNearest());
    EXPECT_NEAR(firstLat(), 45.02, 1e-9);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(repaints, 2);
}

// A typed waypoint is refused while the list is locked, and nothing is redrawn.
TEST_F(RouteEditorTest, TypedWaypointRespectsTheLock)
{
    list.setWPLocked(true);
    EXPECT_FALSE(editor.addWaypointAt(45.0, 6.0));
    EXPECT_EQ(rebuilds, 0);
    list.setWPLocked(false);
    EXPECT_TRUE(editor.addWaypointAt(45.0, 6.0));
    EXPECT_EQ(list.getSize(), 1);
    EXPECT_EQ(rebuilds, 1);
}

} // namespace
