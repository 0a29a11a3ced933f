#include "roamtrace/maputils/model/WaypointList.h"

#include "roamtrace/maputils/model/TiledMap.h"

#include "tests/roamtrace/maputils/MapTestSupport.h"
#include "tests/support/ScratchDir.h"

#include <fstream>
#include <functional>

namespace roamtrace::maputils::test {
namespace {

// Waypoints on a map set without maps: 1 pixel per metre around 0 N 0 E.
class WaypointListTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApp(); }
    // A list of n waypoints 100 m apart, nothing changed since.
    void fill(int n)
    {
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(list.addLast(QPoint(100 * k, 0), set));
        list.setWaypointsChanged(false);
    }

    roamtrace::test::ScratchDir dir;
    TiledMap set{ QString::fromStdString((dir / "nomaps").string()) };
    WaypointList list;
};

// Every edit marks the list changed; a locked list takes no new or moved waypoint, but may
// still be selected, and unlocking gives its edits back.
TEST_F(WaypointListTest, EditsMarkTheListChangedAndALockedListRefusesNewAndMovedWaypoints)
{
    fill(3);
    const struct {
        const char* edit;
        std::function<bool()> run;
        bool locked;
        bool applied;
    } rows[] = {
        { "add", [&] { return list.addLast(QPoint(50, 50), set); }, false, true },
        { "add locked", [&] { return list.addLast(QPoint(50, 50), set); }, true, false },
        { "add typed", [&] { return list.addLastAt(0.001, 0.002); }, false, true },
        { "add typed locked", [&] { return list.addLastAt(0.001, 0.002); }, true, false },
        { "move", [&] { return list.movePointAt(1, QPoint(100, 40), set); }, false, true },
        { "move locked", [&] { return list.movePointAt(1, QPoint(100, 80), set); }, true, false },
        { "move past the end", [&] { return list.movePointAt(9, QPoint(0, 0), set); }, false, false },
        { "invert",
            [&] {
                list.invertWaypoints();
                return true;
            },
            false, true },
        { "remove",
            [&] {
                list.removeWaypointAt(0);
                return true;
            },
            false, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edit);
        list.setWPLocked(row.locked);
        list.setWaypointsChanged(false);
        const int size = list.getSize();
        const double length = list.getTotalLength();
        EXPECT_EQ(row.run(), row.applied);
        EXPECT_EQ(list.isWaypointsChanged(), row.applied);
        if (!row.applied) {
            EXPECT_EQ(list.getSize(), size);
            EXPECT_DOUBLE_EQ(list.getTotalLength(), length);
        }
    }
    // Selecting and choosing the next waypoint are no changes, locked or not.
    list.setWaypointsChanged(false);
    list.setWPLocked(true);
    list.selectNext(1);
    list.setNextWaypoint(1);
    list.visitNext();
    EXPECT_FALSE(list.isWaypointsChanged());
}

// Removing the selected last waypoint selects the new last one; removing down to none leaves
// no selection.
TEST_F(WaypointListTest, RemovingKeepsTheSelectionInsideTheList)
{
    fill(3);
    list.setSelectedWaypoint(2);
    list.removeWaypointAt(2);
    EXPECT_EQ(list.getSelectedWaypoint(), 1);
    list.removeWaypointAt(0);
    list.removeWaypointAt(0);
    EXPECT_EQ(list.getSize(), 0);
    EXPECT_EQ(list.getSelectedWaypoint(), -1);
    EXPECT_TRUE(list.isWaypointsChanged());
}

// Locking gives a list of waypoints a next and a selected one when it had none; an empty list
// neither. Unlocking, and the lock restored from the settings, change no index.
TEST_F(WaypointListTest, LockingSetsTheIndexesAndRestoringDoesNot)
{
    const struct {
        const char* name;
        int size, next, selected;
        int lockedNext, lockedSelected;
    } rows[] = {
        { "empty", 0, 0, -1, -1, -1 },
        { "three, none chosen", 3, -1, -1, 0, 0 },
        { "three, both chosen", 3, 2, 1, 2, 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        list.resetWaypoints();
        fill(row.size);
        list.setNextWaypoint(row.next);
        list.setSelectedWaypoint(row.selected);
        list.restoreLocked(true);
        EXPECT_TRUE(list.isLocked());
        EXPECT_EQ(list.getNextWaypoint(), row.size == 0 ? 0 : row.next);
        list.setWPLocked(false);
        list.setWPLocked(true);
        EXPECT_EQ(list.getNextWaypoint(), row.lockedNext);
        EXPECT_EQ(list.getSelectedWaypoint(), row.lockedSelected);
        list.setWPLocked(false);
        EXPECT_EQ(list.getNextWaypoint(), row.lockedNext);
    }
    list.setWPLocked(true);
    list.resetWaypoints(); // a new list is unlocked and unchanged
    EXPECT_FALSE(list.isLocked());
    EXPECT_FALSE(list.isWaypointsChanged());
}

// A saved list is unchanged; a failed save keeps the mark, so that leaving still asks. A load
// clears the mark and makes the first waypoint the next, or leaves an empty list.
TEST_F(WaypointListTest, SavingAndLoadingTheWaypointFile)
{
    fill(3);
    list.setNextWaypoint(2);
    ASSERT_TRUE(list.addLast(QPoint(0, 100), set));
    const auto unsaved = list.saveWaypoints(dir / "no" / "such" / "wp.txt");
    ASSERT_FALSE(unsaved);
    EXPECT_NE(unsaved.problem().text().find("wp.txt"), std::string::npos) << unsaved.problem().text();
    EXPECT_TRUE(list.isWaypointsChanged());
    const auto saved = list.saveWaypoints(dir / "wp.txt");
    ASSERT_TRUE(saved) << saved.problem().text();
    EXPECT_FALSE(list.isWaypointsChanged());

    WaypointList back;
    ASSERT_TRUE(back.addLast(QPoint(5, 5), set));
    const auto loaded = back.loadWaypoints(dir / "wp.txt");
    ASSERT_TRUE(loaded) << loaded.problem().text();
    EXPECT_EQ(back.getSize(), 4);
    EXPECT_EQ(back.getNextWaypoint(), 0);
    EXPECT_FALSE(back.isWaypointsChanged());
    EXPECT_NEAR(back.getTotalLength(), list.getTotalLength(), 0.5);

    std::ofstream(dir / "bad.txt") << "this is no log line\n";
    ASSERT_TRUE(back.addLast(QPoint(5, 5), set));
    EXPECT_FALSE(back.loadWaypoints(dir / "bad.txt"));
    EXPECT_EQ(back.getSize(), 0);
    EXPECT_FALSE(back.isWaypointsChanged());
}

} // namespace
} // namespace roamtrace::maputils::test
