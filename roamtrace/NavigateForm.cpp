/*
 * Runs the moving-map panel: it builds the map view with its menus, three information lines and
 * pull-downs, and turns each menu choice into a call on the view or its waypoint editor. A chosen
 * item reaches executeAction() as a short code, which picks the method to run. The view holds the
 * state word (follow, lock, waypoints shown, track shown), and the toggle labels are redrawn from
 * it or flipped along with it. Problems from the map folder, images and online tiles gather in
 * myNotices and go out in one message box once the panel is visible. Leaving the panel, or opening
 * or clearing waypoints, first asks about unsaved ones.
 */
#include "roamtrace/NavigateForm.h"

#include "roamtrace/WaypointSaveTarget.h"

#include "roamtrace/ui/ElidingLabel.h"
#include "roamtrace/ui/LineKindIcons.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "roamtrace/maputils/model/MapFolderWatcher.h"
#include "roamtrace/maputils/view/OnlineTilesMenu.h"
#include "roamtrace/maputils/view/PositionQuestion.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"
#include "runtime/Images.h"
#include "runtime/ProgramDirectory.h"
#include "runtime/Responder.h"

#include <QAction>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <cstdio>

namespace roamtrace {

namespace {

using maputils::NavigationFileOpener;
using maputils::TiledMapBrowser;

NavigateForm::IconWithText picture(const char* label, const char* image)
{
    return { QString::fromLatin1(label), ivu::Images::icon(QString::fromLatin1(image), QColor(Qt::white)) };
}

} // namespace

// The build order matters. The view comes first because the menus, info lines and handlers are
// attached to it; the icons come before the menus that use their texts; and the menus come before
// setMyTMState(), which dereferences their items.
NavigateForm::NavigateForm(PanelHost& host)
    : RoamTraceAppForm(host), SWAPFOLLOW(picture("Follow position$F", "res/navigateState.png")),
      SWAPFREE(picture("Free moves$F", "res/navigateState.png")),
      WPLOCKED(picture("Unlock waypoints$K", "res/lockunlocked.png")),
      WPUNLOCKED(picture("Lock waypoints$K", "res/locklocked.png"))
{
    setWindowTitle(QStringLiteral("Navigation - Roamtrace"));
    if (const QIcon icon = myApp.appIcon(); !icon.isNull())
        setWindowIcon(icon);

    tmb = new TiledMapBrowser(myApp.choices().mapDir, this);
    tmb->setUnits(myApp.units());
    tmb->setCoordinateFormat(myApp.coordinateFormat());
    buildWPAndTrackIcons();

    QAction* miRescaleOne = buildMapActionsMenu();
    buildPenHeldMenus(miRescaleOne);
    buildInfoLines();
    buildPullDowns();

    rows()->setSpacing(0);
    rows()->addWidget(lGuide);
    rows()->addWidget(lPoint);
    rows()->addWidget(lTrack);
    roamTraceAppFormSetup(bGoto, pdMapActions, tmb);
    tmb->setActionKeyDispatcher(&myDispatcher);
    // The toggle items were made with fixed starting labels; this replaces them with the ones that
    // fit the view's actual state and enables or disables the waypoint items.
    setMyTMState(tmb->state());
    for (const QString& problem : tmb->getMap()->problems())
        myNotices << problem; // on stderr already
    myMapFolder = new maputils::MapFolderWatcher(this);
    myMapFolder->watch(myApp.choices().mapDir);
    // takeMapSet() hands over ownership of the new set, and a null result leaves the present maps
    // in use. The problems are read before the move, since set is empty after it.
    connect(myMapFolder, &maputils::MapFolderWatcher::mapSetChanged, this, [this] {
        std::unique_ptr<maputils::TiledMap> set = myMapFolder->takeMapSet();
        if (!set)
            return;
        myNotices << set->problems(); // on stderr already
        tmb->replaceTiledMap(std::move(set));
        if (isVisible())
            showNotices();
    });
    // A problem met while the panel is hidden only joins myNotices; showEvent() then shows it. On
    // a visible panel showNotices() is called at once.
    tmb->setImageProblemHandler([this](const QString& problem) {
        myNotices << problem; // on stderr already
        if (isVisible())
            showNotices();
    });
    // Extends the Show submenu, so menuShow must exist by now. Codes that executeAction() does not
    // know itself are offered to this object.
    onlineMenu =
        new maputils::OnlineTilesMenu(*menuShow, *tmb, ivu::ProgramDirectory::path(), [this](const QString& problem) {
            std::fprintf(stderr, "roamtrace: %s\n", qPrintable(problem));
            myNotices << problem;
            if (isVisible())
                showNotices();
        });
    // The source chosen before, in an earlier run; one no longer on offer is said, and the
    // setting stays as it was until another is chosen.
    if (const std::optional<QString> shown = myApp.onlineMap(); shown && !shown->isEmpty())
        static_cast<void>(onlineMenu->choose(*shown, maputils::OnlineTileLayer::Mode::UnderMaps));
    // Connected only after the restore above, so a signal sent while the earlier source is being
    // chosen again does not overwrite the stored setting.
    connect(onlineMenu, &maputils::OnlineTilesMenu::sourceChosen, this,
        [this](const QString& name) { myApp.setOnlineMap(name); });
}

// The last argument of addMenuItem() is the code that executeAction() compares; the letter after $
// in the label is separate. "Reverse route$R", for instance, has the code RV, while R alone
// deletes a waypoint. The rescale item is returned because the map's pop-up menu shares it.
QAction* NavigateForm::buildMapActionsMenu()
{
    myMenuMapActions = new QMenu(QStringLiteral("Map actions"), this);
    // Named by what they do: the map's own scale, the most and the least detailed map here.
    QAction* miRescaleOne = addMenuItem(*myMenuMapActions, QStringLiteral("Map's own scale$M"),
        QStringLiteral("res/scaleone.png"), QStringLiteral("1"));
    addMenuItem(
        *myMenuMapActions, QStringLiteral("Zoom in$I"), QStringLiteral("res/scalemax.png"), QStringLiteral("MIN"));
    addMenuItem(
        *myMenuMapActions, QStringLiteral("Zoom out$U"), QStringLiteral("res/scalemin.png"), QStringLiteral("MAX"));
    addMenuItem(*myMenuMapActions, QStringLiteral("Go to position\u2026$G"), QString(), QStringLiteral("G"));
    addMenuItem(
        *myMenuMapActions, QStringLiteral("ReLoad$L"), QStringLiteral("res/reloadsmall.png"), QStringLiteral("L"));
    addMenuItem(*myMenuMapActions, QStringLiteral("-"), QString(), QString());
    // This label, like those of the lock, waypoint and track toggles below, is provisional until
    // setMyTMState() runs at the end of the set-up.
    miSwapState = addMenuItem(*myMenuMapActions, SWAPFREE.text, QString(), QStringLiteral("F"));
    // Beside the follow item: the followed route turned round, or taken up where it is nearest.
    QMenu* menuRoute = myMenuMapActions->addMenu(mnemonicText(QStringLiteral("Route$R")));
    addMenuItem(*menuRoute, QStringLiteral("Reverse route$R"), QStringLiteral("res/invert.png"), QStringLiteral("RV"));
    addMenuItem(*menuRoute, QStringLiteral("Follow from nearest point$N"), QString(), QStringLiteral("RN"));
    miSwapLock = addMenuItem(*myMenuMapActions, WPUNLOCKED.text, QString(), QStringLiteral("K"));
    menuShow = myMenuMapActions->addMenu(mnemonicText(QStringLiteral("Show$W")));
    miDispWaypoints = addMenuItem(*menuShow, iconWaypoints_OFF.text, QString(), QStringLiteral("W"));
    miDispTrack = addMenuItem(*menuShow, iconTrack_OFF.text, QString(), QStringLiteral("T"));
    addMenuItem(*myMenuMapActions, QStringLiteral("-"), QString(), QString());
    // What makes and keeps the route, one row on the menu so that it fits a 240 x 320 screen.
    menuWaypoints = myMenuMapActions->addMenu(mnemonicText(QStringLiteral("Waypoints$P")));
    miAddWaypoint =
        addMenuItem(*menuWaypoints, QStringLiteral("Add waypoint at centre$A"), QString(), QStringLiteral("A"));
    // The tab puts the W in the menu's shortcut column as text only. The code of this item stays
    // A; the code W switches the waypoint display.
    miAddWaypoint->setText(miAddWaypoint->text() + QStringLiteral("\tW")); // the map's own key for it
    miAddWaypointAt = addMenuItem(
        *menuWaypoints, QStringLiteral("Add waypoint at position\u2026$P"), QString(), QStringLiteral("AP"));
    addMenuItem(*menuWaypoints, QStringLiteral("-"), QString(), QString());
    addMenuItem(
        *menuWaypoints, QStringLiteral("Open waypoints$O"), QStringLiteral("ivu/opensmall.bmp"), QStringLiteral("O"));
    addMenuItem(
        *menuWaypoints, QStringLiteral("Save waypoints$S"), QStringLiteral("ivu/savesmall.bmp"), QStringLiteral("S"));
    addMenuItem(
        *menuWaypoints, QStringLiteral("New waypoints$N"), QStringLiteral("ivu/newsmall.bmp"), QStringLiteral("Z"));
    return miRescaleOne;
}

// Needs the items made by buildMapActionsMenu(), because the pop-up over the map reuses three of
// them. Connecting comes last, when the three menus are filled: an item added to them later is not
// connected by this call.
void NavigateForm::buildPenHeldMenus(QAction* miRescaleOne)
{
    // The pop-up menus of a pen hold, over the map.
    menuWaypointActions = new QMenu(QStringLiteral("Waypoint"), this);
    addMenuItem(*menuWaypointActions, QStringLiteral("Set Next$X"), QStringLiteral("ivu/rightarrowsmall.bmp"),
        QStringLiteral("E"));
    miDelete = addMenuItem(*menuWaypointActions, QStringLiteral("Delete waypoint$W"),
        QStringLiteral("ivu/deletesmall.bmp"), QStringLiteral("R"));
    miInvert = addMenuItem(
        *menuWaypointActions, QStringLiteral("Invert $I"), QStringLiteral("res/invert.png"), QStringLiteral("I"));
    menuNoWaypointActions = new QMenu(QStringLiteral("Map"), this);
    addMenuItem(*menuNoWaypointActions, QStringLiteral("Center here$H"), QStringLiteral("ivu/editsmall.bmp"),
        QStringLiteral("H"));
    // The same QAction objects sit in both menus, so a label changed by showPicture() changes in
    // both places at once.
    menuNoWaypointActions->addAction(miRescaleOne);
    menuNoWaypointActions->addAction(miDispWaypoints);
    menuNoWaypointActions->addAction(miDispTrack);
    for (QMenu* menu : { myMenuMapActions, menuWaypointActions, menuNoWaypointActions })
        connectItems(menu);
    tmb->setPenHeldMenus(menuWaypointActions, menuNoWaypointActions);
}

QLabel* NavigateForm::newInfoLine()
{
    auto* l = new QLabel(this);
    styleInfoLine(l);
    // Long texts never widen the panel: they wrap on a narrow screen (wrapping after the
    // policy, which would otherwise drop the height-for-width that wrapping sets).
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    l->setWordWrap(true);
    return l;
}

void NavigateForm::styleInfoLine(QLabel* l)
{
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, COLOROSDBACKGROUND);
    pal.setColor(QPalette::WindowText, COLOROSDFOREGROUND);
    l->setPalette(pal);
    // A child label does not paint its own background by default; without this the Window colour
    // set above would not show.
    l->setAutoFillBackground(true);
    // Names and messages are shown as they are: a text holding <b> appears with its brackets
    // instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(0, 0, 0, 0);
}

void NavigateForm::buildInfoLines()
{
    lPoint = newInfoLine();
    lTrack = newInfoLine();
    tmb->setDisplays(lPoint, lTrack);
    // The guidance line, first: what a walker looks for. Two lines at most, so that the map
    // keeps its room on a small screen; the whole text is its tool tip.
    lGuide = new ElidingLabel(2, this);
    styleInfoLine(lGuide);
    lGuide->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    tmb->setGuidanceDisplay(lGuide);
}

void NavigateForm::buildPullDowns()
{
    pdMapActions = new PullDownForKey(QStringLiteral("Actions"), myMenuMapActions, this);
    // A double Enter press on the map works as the follow/free item.
    tmb->setSwapStateHandler([this] { menuItemSelected(miSwapState); });
    // A drag in follow mode ends it, and the guidance line says how to come back: the right
    // action key opens Actions, whose item then reads "Follow position".
    tmb->setFollowEndedHandler([this] {
        // swapState() flips the follow bit, so this ends follow mode only if the view still has
        // the bit set when it calls the handler.
        swapState();
        showNotice(FOLLOW_OFF);
    });
    bGoto = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "DPCV-X", this), this);
    myDispatcher.setLeftAndRight(bGoto, pdMapActions);
    bGoto->setActionKeyListener(&myDispatcher);
    pdMapActions->setActionKeyListener(&myDispatcher);
    // Only the GO TO button is connected here; the items under Actions are already connected one
    // by one in connectItems().
    connect(bGoto, &PullDownForKey::itemSelected, this, &NavigateForm::menuItemSelected);
}

// For passing hints on the guidance line, which vanish by themselves. Problems the user has to
// acknowledge go through notify() and its message box instead.
void NavigateForm::showNotice(const QString& text)
{
    tmb->setNotice(text);
    // The view is the timer's context, so the call is dropped if the view is destroyed first. The
    // text is compared before clearing, so that a different notice set in the meantime is not
    // wiped by the timer of an older one.
    QTimer::singleShot(NOTICE_MS, tmb, [this, text] {
        if (tmb->notice() == text)
            tmb->setNotice({});
    });
}

// Walks into submenus and connects each leaf item once. The set of connected items is needed
// because some items sit in two menus: connected twice, one click on the waypoint toggle would
// switch the display off and straight back on.
void NavigateForm::connectItems(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        if (item->menu() != nullptr) {
            connectItems(item->menu());
        } else if (!item->isSeparator() && !myConnectedItems.contains(item)) {
            myConnectedItems.insert(item);
            connect(item, &QAction::triggered, this, [this, item] { menuItemSelected(item); });
        }
    }
}

// Unlike the handlers in the constructor whose problems are already on stderr, this one prints the
// text itself before queuing it.
void NavigateForm::notify(const QString& text)
{
    std::fprintf(stderr, "roamtrace: %s\n", qPrintable(text));
    myNotices << text;
    if (isVisible())
        showNotices();
}

void NavigateForm::showNotices()
{
    if (myNotices.isEmpty())
        return;
    // After the panel is on screen, and once: a second problem before then joins the first.
    QTimer::singleShot(0, this, [this] {
        if (myNotices.isEmpty())
            return;
        const QString text = myNotices.join(QLatin1Char('\n'));
        // Emptied before the box opens, so a problem that arrives while the box is up stays
        // queued, and a second timer already pending finds nothing and returns.
        myNotices.clear();
        ivu::Responder::current().messageBox(
            this, QStringLiteral("Maps and waypoints"), text, ivu::Responder::Buttons::Ok);
    });
}

// The icons are drawn from the map view's own pens for waypoints and track. ON and OFF name what a
// click will do, not the present state.
void NavigateForm::buildWPAndTrackIcons()
{
    iconWaypoints_ON = { QStringLiteral("Waypoints on$W"), LineKindIcons::on(TiledMapBrowser::PENNONVISITEDWP) };
    iconWaypoints_OFF = { QStringLiteral("Waypoints off$W"), LineKindIcons::off(TiledMapBrowser::PENNONVISITEDWP) };
    iconTrack_ON = { QStringLiteral("Track on$T"), LineKindIcons::on(TiledMapBrowser::PENTRACK) };
    iconTrack_OFF = { QStringLiteral("Track off$T"), LineKindIcons::off(TiledMapBrowser::PENTRACK) };
}

void NavigateForm::showPicture(QAction* item, const IconWithText& picture)
{
    item->setText(mnemonicText(picture.text));
    item->setIcon(picture.icon);
}

// Sets the view's state and brings the menu in line with it, then redraws. Each label offers the
// opposite of the present state: with the track bit set the item reads "Track off". Calling it
// with tmb->state() changes no state and just refreshes the menu after the view was changed
// elsewhere.
void NavigateForm::setMyTMState(int newState)
{
    tmb->setState(newState);
    showPicture(miDispWaypoints, (newState & TiledMapBrowser::STATE_DISPLAYWP) ? iconWaypoints_OFF : iconWaypoints_ON);
    showPicture(miDispTrack, (newState & TiledMapBrowser::STATE_DISPLAYTR) ? iconTrack_OFF : iconTrack_ON);
    showPicture(miSwapState, (newState & TiledMapBrowser::STATE_FOLLOW) ? SWAPFREE : SWAPFOLLOW);
    const bool locked = (newState & TiledMapBrowser::STATE_LOCKWP) != 0;
    showPicture(miSwapLock, locked ? WPLOCKED : WPUNLOCKED);
    // With the waypoints locked, deleting, inverting and both ways of adding are greyed out;
    // opening, saving and clearing waypoints stay available.
    miDelete->setEnabled(!locked);
    miInvert->setEnabled(!locked);
    miAddWaypoint->setEnabled(!locked);
    miAddWaypointAt->setEnabled(!locked);
    tmb->updateDisplayedImage(nullptr, 0);
}

// The view holds the state word and the waypoint indexes; this accessor and the four after it pass
// straight through to it.
int NavigateForm::getMyTMState() const
{
    return tmb->state();
}
int NavigateForm::getNextWaypoint() const
{
    return tmb->getNextWaypoint();
}
int NavigateForm::getSelectedWaypoint() const
{
    return tmb->getSelectedWaypoint();
}
void NavigateForm::setNextWaypoint(int index)
{
    tmb->setNextWaypoint(index);
}
void NavigateForm::setSelectedWaypoint(int index)
{
    tmb->setSelectedWaypoint(index);
}
// Loads a file without asking the user anything, as no chooser is passed. The item index goes in
// and out: if 2 goes in and 0 comes back, the notice says that number 3 is gone, counting from one
// for the reader, and the load still counts as a success. Only the outcome Failed returns false.
bool NavigateForm::loadWaypoints(const QString& path, int* item)
{
    std::string error;
    const int before = item != nullptr ? *item : -1;
    if (tmb->editor().openNavigationFile(path, nullptr, error, item) != NavigationFileOpener::Outcome::Failed) {
        // before is at least 0 only when item is not null, so this test also guards the
        // dereference after it.
        if (before >= 0 && *item != before)
            notify(QStringLiteral("%1 no longer has the item chosen before (number %2): its first track, route or "
                                  "waypoints are shown")
                       .arg(path)
                       .arg(before + 1));
        return true;
    }
    notify(QStringLiteral("No waypoint could be read from %1: %2")
               .arg(path, error.empty() ? QStringLiteral("no point in it") : QString::fromStdString(error)));
    return false;
}
// The constructor reads the format once; a change made later reaches the view through here, as one
// of units does through setUnits().
void NavigateForm::setCoordinateFormat(const gpsutils::CoordinateFormat& format)
{
    tmb->setCoordinateFormat(format);
}

void NavigateForm::setUnits(const gpsutils::UnitSystem& units)
{
    tmb->setUnits(units);
}

// The view as a plain position displayer. It stays owned by this form as its Qt child, so the
// reference must not outlive the form.
gpsutils::XPositionDisplayer& NavigateForm::mapView()
{
    return *tmb;
}

// Codes are compared whole and in this order, so the panel's own codes win over those of the
// online menu, and what neither knows is tried as a panel switch. A new menu item needs a branch
// here with the same code it was given in its menu.
void NavigateForm::executeAction(const QString& code)
{
    if (code == QLatin1String("1"))
        rescaleOne();
    else if (code == QLatin1String("MIN"))
        rescaleMin();
    else if (code == QLatin1String("MAX"))
        rescaleMax();
    else if (code == QLatin1String("L"))
        reLoad();
    else if (code == QLatin1String("F"))
        swapState();
    else if (code == QLatin1String("K"))
        swapLockedWP();
    else if (code == QLatin1String("W"))
        swapWaypointsDisplay();
    else if (code == QLatin1String("T"))
        swapTrackDisplay();
    else if (code == QLatin1String("O"))
        tryOpenWaypoints();
    else if (code == QLatin1String("S"))
        trySaveWaypoints();
    else if (code == QLatin1String("Z"))
        tryNewWaypoints();
    else if (code == QLatin1String("E"))
        tmb->editor().visitPenHeldWaypoint();
    else if (code == QLatin1String("R"))
        tmb->editor().removePenHeldWaypoint();
    else if (code == QLatin1String("I"))
        tmb->editor().invertWaypoints();
    else if (code == QLatin1String("H"))
        tmb->reCenterOnPenHeldPoint();
    else if (code == QLatin1String("A"))
        addWaypointAtCentre();
    else if (code == QLatin1String("G"))
        goToPosition();
    else if (code == QLatin1String("AP"))
        addWaypointAtPosition();
    else if (code == QLatin1String("RV") || code == QLatin1String("RN"))
        followRouteAnew(code == QLatin1String("RV"));
    else if (!onlineMenu->execute(code))
        executePanelSwitch(code);
}

void NavigateForm::showEvent(QShowEvent* event)
{
    // The view takes position updates from the moment the panel is shown until it closes.
    tmb->setActive(true);
    // The base class handles the event before the focus moves to the map, where the action keys
    // are dispatched. Notices gathered while the panel was hidden come last.
    RoamTraceAppForm::showEvent(event);
    focusView();
    showNotices();
}

void NavigateForm::hideEvent(QHideEvent* event)
{
    // Closed without a choice of panel (the window's own close): no more updates either.
    tmb->setActive(false);
    RoamTraceAppForm::hideEvent(event);
}

// The question comes first: on a refusal the method returns with the view still active and the
// panel unchanged. Otherwise updates stop before the base class starts the switch to the next
// panel.
void NavigateForm::tryExitForm(int next)
{
    if (mayNotLoseWaypoints())
        return;
    tmb->setActive(false);
    RoamTraceAppForm::tryExitForm(next);
}

// True means stay. Without unsaved changes nothing is asked, and any answer other than YES counts
// as a refusal.
bool NavigateForm::mayNotLoseWaypoints()
{
    if (!tmb->waypointsChanged())
        return false;
    const int answer = ivu::Responder::current().messageBox(this, QStringLiteral("Save current Waypoints"),
        QStringLiteral("Current waypoints are not saved.\nYou may Lose changes.\nDo it anyway?"),
        ivu::Responder::Buttons::YesNo);
    return answer != ivu::Responder::YES;
}

void NavigateForm::tryOpenWaypoints()
{
    if (mayNotLoseWaypoints())
        return;
    // The file dialog starts at the last waypoint file, or at the log file when none is
    // remembered, as after tryNewWaypoints().
    const QString start = myApp.lastWaypoints().value_or(myApp.choices().logFile);
    const std::optional<QString> chosen =
        ivu::Responder::current().chooseFile(this, ivu::Responder::FileMode::Open, start, false);
    if (!chosen)
        return;
    std::string error;
    // Of a GPX file with several tracks, routes or waypoint sets, the user picks one.
    const auto choose = [this](const std::vector<std::string>& labels) {
        QStringList offered;
        for (const std::string& l : labels)
            offered << QString::fromStdString(l);
        return ivu::Responder::current().choose(this, QStringLiteral("Open GPX"),
            QStringLiteral("A track is followed;\na route gives waypoints."), offered);
    };
    // Stays -1, the application's value for no item, unless the opener sets it.
    int item = -1;
    const auto done = tmb->editor().openNavigationFile(*chosen, choose, error, &item);
    // Backing out of the choice of item returns before the settings are touched, so the remembered
    // file and item stay.
    if (done == NavigationFileOpener::Outcome::Cancelled)
        return focusView();
    myApp.setLastWaypoints(*chosen);
    // Must follow setLastWaypoints(), which resets the item to -1; in the other order the choice
    // would be lost.
    myApp.setLastWaypointsItem(item);
    if (done == NavigationFileOpener::Outcome::Failed)
        ivu::Responder::current().messageBox(this, QStringLiteral("Error"),
            QStringLiteral("No waypoint could be read from\n%1\n%2")
                .arg(*chosen, error.empty() ? QStringLiteral("no point in it") : QString::fromStdString(error)),
            ivu::Responder::Buttons::Ok);
    // Makes sure the waypoints end up shown. swapWaypointsDisplay() only flips the bit, so it is
    // cleared first: whether it was 0 or 1 before, it is 0 here and 1 after the flip, and the
    // label and picture are updated on the way.
    tmb->setState(tmb->state() & ~TiledMapBrowser::STATE_DISPLAYWP);
    swapWaypointsDisplay();
    focusView();
}

void NavigateForm::trySaveWaypoints()
{
    // With no changes, or with no waypoints at all, no dialog opens and nothing is written.
    if (!tmb->waypointsChanged() || tmb->waypoints().getSize() == 0)
        return;
    const std::optional<QString> chosen = WaypointSaveTarget::choose(this, myApp);
    if (!chosen)
        return;
    // A failed write keeps the changes marked as unsaved, so leaving still asks.
    myApp.setLastWaypoints(*chosen);
    if (const gpsutils::Result<void> saved = tmb->editor().saveWaypoints(*chosen); !saved)
        ivu::Responder::current().messageBox(this, QStringLiteral("Write error"),
            QStringLiteral("The waypoints were not saved to\n%1\n%2")
                .arg(*chosen, QString::fromStdString(saved.problem().text())),
            ivu::Responder::Buttons::Ok);
    focusView();
}

void NavigateForm::tryNewWaypoints()
{
    if (mayNotLoseWaypoints())
        return;
    tmb->editor().resetWaypoints();
    // Refreshes the menu and the picture after the reset, using whatever state the view now has.
    setMyTMState(tmb->state());
    // Forgets the file and, through the same setter, the item number.
    myApp.setLastWaypoints(std::nullopt);
}

// Reads the old state for the label, then flips the bit: while following, the item changes to
// "Follow position" and the bit is cleared.
void NavigateForm::swapState()
{
    const bool following = (tmb->state() & TiledMapBrowser::STATE_FOLLOW) != 0;
    showPicture(miSwapState, following ? SWAPFOLLOW : SWAPFREE);
    miSwapState->setData(QStringLiteral("F"));
    tmb->setState(tmb->state() ^ TiledMapBrowser::STATE_FOLLOW);
    // Not rebuilt: back in follow mode the next position re-centres the map.
    tmb->update();
}

// The lock also decides which menu items are enabled, so the whole menu is refreshed through
// setMyTMState() instead of one label being swapped.
void NavigateForm::swapLockedWP()
{
    tmb->setWPLocked(!tmb->isWPLocked());
    setMyTMState(tmb->state());
}

void NavigateForm::swapWaypointsDisplay()
{
    const bool shown = (tmb->state() & TiledMapBrowser::STATE_DISPLAYWP) != 0;
    // shown is the state before the flip: waypoints that were visible are about to vanish, so the
    // item now offers to switch them on.
    showPicture(miDispWaypoints, shown ? iconWaypoints_ON : iconWaypoints_OFF);
    tmb->setState(tmb->state() ^ TiledMapBrowser::STATE_DISPLAYWP);
    tmb->updateDisplayedImage(nullptr, TiledMapBrowser::OPT_WPUNCHANGED);
}

void NavigateForm::swapTrackDisplay()
{
    const bool shown = (tmb->state() & TiledMapBrowser::STATE_DISPLAYTR) != 0;
    showPicture(miDispTrack, shown ? iconTrack_ON : iconTrack_OFF);
    tmb->setState(tmb->state() ^ TiledMapBrowser::STATE_DISPLAYTR);
    tmb->updateDisplayedImage(nullptr, 0);
}

void NavigateForm::rescaleOne()
{
    tmb->reScaleOne();
    focusView();
}

void NavigateForm::rescaleMin()
{
    tmb->reScaleMin();
    focusView();
}

void NavigateForm::rescaleMax()
{
    tmb->reScaleMax();
    focusView();
}

// Loads the maps again and points the watcher at the same directory. The problems are read after
// the load, so they belong to the new set. The closing rescaleOne() also returns the focus to the
// map.
void NavigateForm::reLoad()
{
    tmb->setTiledMapFrom(myApp.choices().mapDir);
    myMapFolder->watch(myApp.choices().mapDir);
    myNotices << tmb->getMap()->problems(); // on stderr already
    showNotices();
    rescaleOne();
}

// Both editor calls report with false that they had no route to work on, and the hint then appears
// on the guidance line for a short time.
void NavigateForm::followRouteAnew(bool reversed)
{
    if (!(reversed ? tmb->editor().reverseRoute() : tmb->editor().followRouteFromNearest()))
        showNotice(NO_ROUTE);
    focusView();
}

void NavigateForm::addWaypointAtCentre()
{
    tmb->addWaypointAtCentre();
    focusView();
}
// A cancelled question yields no position and only returns the focus. A position outside the maps
// leaves the view alone and is reported in the words in which the input was understood.
void NavigateForm::goToPosition()
{
    const std::optional<maputils::ParsedPosition> p =
        maputils::PositionQuestion(myApp.coordinateFormat()).ask(this, QStringLiteral("Go to position"));
    if (p && !tmb->centreOn(p->lat, p->lon))
        ivu::Responder::current().messageBox(this, QStringLiteral("Go to position"),
            QStringLiteral("%1\nlies outside the maps: the map stays where it is.")
                .arg(QString::fromStdString(p->understood)),
            ivu::Responder::Buttons::Ok);
    focusView();
}

void NavigateForm::addWaypointAtPosition()
{
    const std::optional<maputils::ParsedPosition> p =
        maputils::PositionQuestion(myApp.coordinateFormat()).ask(this, QStringLiteral("Add waypoint"));
    if (!p)
        return focusView();
    // Three outcomes: locked waypoints refuse the new one and the map does not move; otherwise it
    // is added and the map is centred on it; if it lies outside the maps it is still kept, and the
    // message only explains why the map did not move.
    if (!tmb->editor().addWaypointAt(p->lat, p->lon))
        ivu::Responder::current().messageBox(this, QStringLiteral("Add waypoint"),
            QStringLiteral("The waypoints are locked: unlock them to add one."), ivu::Responder::Buttons::Ok);
    else if (!tmb->centreOn(p->lat, p->lon))
        ivu::Responder::current().messageBox(this, QStringLiteral("Add waypoint"),
            QStringLiteral("The waypoint at\n%1\nlies outside the maps.").arg(QString::fromStdString(p->understood)),
            ivu::Responder::Buttons::Ok);
    focusView();
}

// Gives the keyboard back to the map after a menu or message box has taken it, so that the map's
// own keys work again.
void NavigateForm::focusView()
{
    tmb->setFocus(Qt::OtherFocusReason);
}

} // namespace roamtrace
