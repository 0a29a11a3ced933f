#pragma once

#include "roamtrace/ui/ActionKeysDispatcher.h"
#include "roamtrace/ui/DebugLogger.h"
#include "roamtrace/ui/PanelHost.h"
#include "runtime/Form.h"

#include <QColor>
#include <QRect>

class QAction;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace roamtrace {

// The frame shared by the panels: the panel's own rows at the top, an optional main control,
// and the two half-width bottom controls worked by the action keys. The action keys work the
// bottom controls from every control of the panel, also from controls added later.
class RoamTraceAppForm : public ivu::Form {
    Q_OBJECT
public:
    explicit RoamTraceAppForm(PanelHost& host);

    // Runs the action of a menu item; unknown codes do nothing.
    virtual void executeAction(const QString& code) = 0;
    // Names the next panel and closes this one.
    virtual void tryExitForm(int next);

    QWidget* leftControl() const { return bLeft; }
    QWidget* rightControl() const { return bRight; }
    QWidget* mainControl() const { return defC; }
    ActionKeysDispatcher& dispatcher() { return myDispatcher; }

    static DebugLogger dbgL;

    // Bottom control height: 16 on screens higher than 480, else 8 (a lower bound: a control
    // is never smaller than its text).
    static int buttonHeightFor(int screenHeight) { return screenHeight > 480 ? 16 : 8; }
    // A menu label with its "$" accelerator in Qt's form: "Convert$v" -> "Con&vert".
    static QString mnemonicText(const QString& label);
    // Appends an item ("-" is a separator) with its image (white transparent) and action code.
    static QAction* addMenuItem(QMenu& menu, const QString& label, const QString& image, const QString& code);
    // The menu of panels: one item per letter of codes ("C", "P", "V", "D", "N", "X"; "-" a
    // separator), in that order, with the labels and images every panel uses.
    static QMenu* makeGotoMenu(const QString& title, const char* codes, QWidget* parent);
    // The action code of a menu item.
    static QString actionCode(const QAction* item);
    // Where a menu at menu (global pixels) opens so that it lies inside panel: moved, not
    // resized; one larger than the panel keeps its top left corner inside.
    static QRect placedInside(QRect menu, QRect panel);

public slots:
    // A menu item of one of the panel's pull-downs was chosen: its action runs once the menu
    // has closed and the event has been handled.
    void menuItemSelected(QAction* item);

protected:
    // Lays the panel out; each panel calls it once, last in its constructor.
    void roamTraceAppFormSetup(QWidget* bL, QWidget* bR, QWidget* d);
    // Handles the panel-switching codes; false for any other code.
    bool executePanelSwitch(const QString& code);
    // The layout the panel adds its own rows to, before roamTraceAppFormSetup.
    QVBoxLayout* rows() const { return myRows; }

    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Action keys over the panel's other controls (inputs, check boxes) work the bottom controls.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every control that joins the panel gets the key filter.
    void childEvent(QChildEvent* event) override;

    PanelHost& myApp;
    QWidget* bLeft = nullptr;
    QWidget* bRight = nullptr;
    QWidget* defC = nullptr;
    ActionKeysDispatcher myDispatcher;

private:
    // Installs the key filter on w and everything inside it.
    void watchKeys(QObject* w);
    bool isInside(const QObject* o) const;
    // Moves an opening menu of the panel inside the panel.
    void keepInside(QMenu& menu) const;
    // Up, Down and Enter on the rows' controls, for keypads without Tab; true when used.
    bool handleKeypad(int key, QWidget& w);
    // Gives the focus to the next (or previous) control of the panel that takes it.
    void focusNextControl(QWidget& from, bool forward);

    QWidget* myTop;
    QVBoxLayout* myRows;
    QScrollArea* myScroll = nullptr; // the rows' scroll area, when the panel has no main view
};

} // namespace roamtrace
