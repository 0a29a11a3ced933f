#pragma once

#include "roamtrace/ui/ElidingLabel.h"
#include "roamtrace/ui/RoamTraceAppForm.h"

#include <QColor>
#include <QIcon>
#include <QSet>
#include <QStringList>

#include <optional>

class QAction;
class QLabel;
class QMenu;

namespace roamtrace {

namespace gpsutils {
class XPositionDisplayer;
}
namespace maputils {
class MapFolderWatcher;
class OnlineTilesMenu;
class TiledMapBrowser;
}

class PullDownForKey;

// The Navigate panel: the navigation map view under two information lines, "GO TO" and
// "Actions" at the bottom, and the two menus a pen hold opens on the map (on a waypoint, on
// free map). Unsaved waypoint changes are guarded by a question before they are left or
// replaced.
class NavigateForm : public RoamTraceAppForm {
    Q_OBJECT
public:
    // A menu item's picture for one state: its label and its image.
    struct IconWithText {
        QString text;
        QIcon icon;
    };

    static inline const QColor COLOROSDBACKGROUND{ 0, 0, 139 }; // dark blue
    static inline const QColor COLOROSDFOREGROUND{ Qt::white };

    // Said in the guidance line when a drag ends follow mode, for NOTICE_MS.
    static inline const QString FOLLOW_OFF{ QStringLiteral("Follow off: F2 Actions, Follow position to return") };
    static constexpr int NOTICE_MS = 8000;
    // Said when Route is chosen with nothing to follow.
    static inline const QString NO_ROUTE{ QStringLiteral(
        "No route to follow: open a GPX track or route, or add two waypoints") };

    explicit NavigateForm(PanelHost& host);

    void executeAction(const QString& code) override;
    void tryExitForm(int next) override;

    // The view's whole state (saved as "NavigationLastStatus="); the menu items follow it.
    void setMyTMState(int newState);
    int getMyTMState() const;
    int getNextWaypoint() const;
    int getSelectedWaypoint() const;
    void setNextWaypoint(int index);
    void setSelectedWaypoint(int index);
    // Loads a waypoint file into the view's list at start-up; false when it cannot be read.
    // item: the GPX item chosen before, then the one opened (a file without it any more is said).
    [[nodiscard]] bool loadWaypoints(const QString& path, int* item = nullptr);
    gpsutils::XPositionDisplayer& mapView();
    // The units of the map view's scale bar and information lines.
    void setUnits(const gpsutils::UnitSystem& units);
    void setCoordinateFormat(const gpsutils::CoordinateFormat& format);

    void tryOpenWaypoints();
    void trySaveWaypoints();
    void tryNewWaypoints();
    // True when there are unsaved waypoint changes and the user does not want to lose them.
    [[nodiscard]] bool mayNotLoseWaypoints();
    void swapState();
    void swapLockedWP();
    void swapWaypointsDisplay();
    void swapTrackDisplay();
    void rescaleOne();
    void rescaleMin();
    void rescaleMax();
    void reLoad();
    // The followed route turned round (reversed) or taken up at its point nearest the position.
    void followRouteAnew(bool reversed);
    // Says text in the guidance line for NOTICE_MS.
    void showNotice(const QString& text);
    // A waypoint at the middle of the view (or the one there selected), as the "w" key does.
    void addWaypointAtCentre();
    // A position typed in any form the panel reads (PositionQuestion), brought to the middle
    // of the view; one outside the maps is said and the map stays.
    void goToPosition();
    // A waypoint appended at a typed position, and the map moved to it.
    void addWaypointAtPosition();

    IconWithText SWAPFOLLOW;
    IconWithText SWAPFREE;
    IconWithText WPLOCKED;
    IconWithText WPUNLOCKED;
    IconWithText iconWaypoints_ON;
    IconWithText iconWaypoints_OFF;
    IconWithText iconTrack_ON;
    IconWithText iconTrack_OFF;

    PullDownForKey* pdMapActions;
    PullDownForKey* bGoto;
    maputils::TiledMapBrowser* tmb;
    maputils::MapFolderWatcher* myMapFolder; // takes new, changed and removed maps
    QMenu* menuWaypointActions;
    QMenu* menuNoWaypointActions;
    QMenu* myMenuMapActions;
    QMenu* menuShow;
    QMenu* menuWaypoints; // adding waypoints and the waypoint file
    maputils::OnlineTilesMenu* onlineMenu = nullptr; // the menu's child
    QAction* miSwapState;
    QAction* miSwapLock;
    QAction* miDispWaypoints;
    QAction* miDispTrack;
    QAction* miDelete;
    QAction* miInvert;
    QAction* miAddWaypoint;
    QAction* miAddWaypointAt;
    QLabel* lPoint;
    QLabel* lTrack;
    ElidingLabel* lGuide; // the guidance line, always shown

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The panel's parts, built once by the constructor: the Actions menu (its "Map's own
    // scale" item is shared with the pen-hold menu), the pen-hold menus, the information
    // lines over the map and the two pull-downs.
    QAction* buildMapActionsMenu();
    void buildPenHeldMenus(QAction* miRescaleOne);
    QLabel* newInfoLine();
    static void styleInfoLine(QLabel* l);
    void buildInfoLines();
    void buildPullDowns();
    void buildWPAndTrackIcons();
    // Each item of the menu (and its submenus) runs its action once when chosen, from
    // whichever menu: an item in two menus makes both menus signal it.
    void connectItems(QMenu* menu);
    // Says a problem once in the panel (when shown) and on stderr.
    void notify(const QString& text);
    void showNotices();

    QSet<QAction*> myConnectedItems;
    QStringList myNotices;
    static void showPicture(QAction* item, const IconWithText& picture);
    void focusView();
};

} // namespace roamtrace
