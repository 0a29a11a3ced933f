#include "AppTestSupport.h"

#include "roamtrace/CalibrateForm.h"
#include "roamtrace/ConvertForm.h"
#include "roamtrace/DistanceForm.h"
#include "roamtrace/NavigateForm.h"
#include "roamtrace/OptionsForm.h"
#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QImage>
#include <QSet>

using roamtrace::MainApplication;
using roamtrace::PullDownForKey;
using roamtrace::RoamTraceAppForm;

namespace {

// The pull-down menus of every panel, worked by the keypad.
class PullDownForKeyTest : public AppTest { };

// The items a keypad reaches in a menu, in order: not separators, not hidden, not disabled.
QList<QAction*> reachable(const QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator() && a->isVisible() && a->isEnabled())
            items.push_back(a);
    }
    return items;
}

// Whether the item shows the highlight: most of its row in the palette's highlight colour.
bool isHighlighted(QMenu* menu, QAction* item)
{
    const QImage shot = menu->grab().toImage();
    const QRect row = menu->actionGeometry(item);
    const qreal ratio = shot.devicePixelRatio();
    const QColor highlight = menu->palette().color(QPalette::Highlight);
    int same = 0, all = 0;
    for (int y = row.top() + 1; y < row.bottom(); ++y) {
        for (int x = row.left() + 1; x < row.right(); ++x) {
            ++all;
            same += shot.pixelColor(QPoint(x, y) * ratio) == highlight ? 1 : 0;
        }
    }
    return all > 0 && same * 2 > all;
}

// Every item of a menu has its own letter.
void expectMnemonics(const QMenu* menu, const std::string& where)
{
    QSet<QChar> letters;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString text = a->menu() ? a->menu()->title() : a->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        EXPECT_TRUE(amp >= 0 && amp + 1 < text.size() && text.at(amp + 1).isLetter())
            << where << ": no mnemonic in \"" << text.toStdString() << "\"";
        if (amp >= 0 && amp + 1 < text.size()) {
            const QChar letter = text.at(amp + 1).toLower();
            EXPECT_FALSE(letters.contains(letter)) << where << ": \"" << text.toStdString() << "\" shares its letter";
            letters.insert(letter);
        }
    }
}

// Opens the menu with open(), moves down to each item in turn with the arrow keys, checks that
// it is the active and highlighted one, and chooses it with Enter; a submenu is entered with
// the right arrow and walked the same way. chosen() returns the last item the menu reported.
void walkMenu(QMenu* menu, const std::function<void()>& open, const std::function<QAction*()>& chosen,
    const std::string& where, int& reached)
{
    expectMnemonics(menu, where);
    const QList<QAction*> items = reachable(menu);
    ASSERT_FALSE(items.isEmpty()) << where;
    for (int k = 0; k < items.size(); ++k) {
        QAction* item = items[k];
        const std::string what = where + " > " + item->text().toStdString();
        open();
        ASSERT_TRUE(menu->isVisible()) << what << ": the menu did not open";
        for (int down = 0; down <= k; ++down)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), item) << what;
        EXPECT_TRUE(isHighlighted(menu, item)) << what << ": not highlighted";
        if (QMenu* sub = item->menu()) {
            menu->hide();
            const auto openSub = [&] {
                open();
                for (int down = 0; down <= k; ++down)
                    QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Right);
                // The submenu opens with its first item active: one step up so that the walk
                // starts, as in any menu, from no item.
                if (sub->isVisible() && sub->activeAction())
                    sub->setActiveAction(nullptr);
            };
            walkMenu(sub, openSub, chosen, what, reached);
            menu->hide();
            continue;
        }
        QTest::keyClick(menu, Qt::Key_Return);
        EXPECT_EQ(chosen(), item) << what << ": Enter did not choose it";
        EXPECT_FALSE(menu->isVisible()) << what;
        ++reached;
    }
}

// Records the items a pull-down or pop-up menu reports in place of the panel's actions, which
// would leave the panel or open dialogs.
struct Chosen {
    QAction* last = nullptr;
    QAction* operator()() const { return last; }
};

// A user with only the keypad reaches and chooses every item of every menu of every panel: the
// two action keys open the bottom menus, the arrows move a highlighted selection, Enter
// chooses; on the map, the keys open the waypoint and map menus.
TEST_F(PullDownForKeyTest, KeypadReachesEveryMenuItemOfEveryPanel)
{
    writeSettings("Maps=" ROAMTRACE_BINARY_DIR "/samples/demo-maps\n");
    MainApplication app;
    ASSERT_TRUE(app.readOptionsFile());
    RoamTraceAppForm* panels[] = { app.getMyOptionsForm(), app.getMyDistanceForm(), app.getMyNavigateForm(),
        app.getMyCalibForm(), app.getMyConvertForm() };
    int reached = 0;
    for (RoamTraceAppForm* panel : panels) {
        const std::string name = panel->windowTitle().toStdString();
        panel->resize(ivu::Screen::size());
        panel->show();
        QCoreApplication::processEvents();
        const std::pair<QWidget*, Qt::Key> bottoms[] = { { panel->leftControl(), Qt::Key_F1 },
            { panel->rightControl(), Qt::Key_F2 } };
        for (const auto& [control, key] : bottoms) {
            auto* pd = qobject_cast<PullDownForKey*>(control);
            if (!pd)
                continue; // a plain button (Convert): the action key presses it
            Chosen chosen;
            QObject::disconnect(pd, &PullDownForKey::itemSelected, panel, nullptr);
            const auto connection =
                QObject::connect(pd, &PullDownForKey::itemSelected, [&chosen](QAction* a) { chosen.last = a; });
            const Qt::Key actionKey = key;
            const auto open = [pd, actionKey] {
                if (!pd->isMenuOpen())
                    QTest::keyRelease(pd, actionKey);
            };
            walkMenu(
                pd->menu(), open, [&chosen] { return chosen(); }, name + " " + pd->text().toStdString(), reached);
            QObject::disconnect(connection);
            pd->closeMenu();
        }
        if (auto* navigate = qobject_cast<roamtrace::NavigateForm*>(panel)) {
            // The map's menus: "0" holds at the selected waypoint, or at the middle without one.
            auto* view = navigate->tmb;
            for (QMenu* popup : { navigate->menuNoWaypointActions, navigate->menuWaypointActions }) {
                Chosen chosen;
                QObject::disconnect(popup, &QMenu::triggered, navigate, nullptr);
                const auto connection =
                    QObject::connect(popup, &QMenu::triggered, [&chosen](QAction* a) { chosen.last = a; });
                const bool onWaypoint = popup == navigate->menuWaypointActions;
                const auto open = [view, onWaypoint] {
                    view->setFocus();
                    QTest::keyClick(view, Qt::Key_2); // no selection
                    if (onWaypoint)
                        QTest::keyClick(view, Qt::Key_5); // a waypoint in the middle, selected
                    QTest::keyClick(view, Qt::Key_0);
                };
                walkMenu(
                    popup, open, [&chosen] { return chosen(); }, name + " " + popup->title().toStdString(), reached);
                QObject::disconnect(connection);
            }
        }
        panel->hide();
    }
    EXPECT_GE(reached, 40);
}

} // namespace
