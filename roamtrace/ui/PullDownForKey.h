#pragma once

#include <QPushButton>

class QMenu;
class QAction;

namespace roamtrace {

class ActionKeysDispatcher;

// A bottom pull-down: a framed button that opens its menu above itself. Key events on the
// button and on its open menu go to the panel's action-key dispatcher first, so the same
// action key that opened the menu closes it again.
class PullDownForKey : public QPushButton {
    Q_OBJECT
public:
    PullDownForKey(const QString& title, QMenu* menu, QWidget* parent = nullptr);

    void setActionKeyListener(ActionKeysDispatcher* dispatcher) { adpM = dispatcher; }
    QMenu* menu() const { return myMenu; }

    bool isMenuOpen() const;
    void openMenu();
    void closeMenu();

signals:
    // A menu item was chosen; the menu has already closed.
    void itemSelected(QAction* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool forwardKey(QKeyEvent* event);

    QMenu* myMenu;
    ActionKeysDispatcher* adpM = nullptr;
};

} // namespace roamtrace
