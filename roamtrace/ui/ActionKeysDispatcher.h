#pragma once

#include "runtime/KeyEvent.h"

#include <QPointer>
#include <QWidget>

namespace roamtrace {

// Works a panel's two bottom controls with the two action keys: releasing the left (112) or
// right (113) key focuses that control and opens its menu, closes the menu when it is open, or
// presses it when it is a plain button. Presses and other keys do nothing.
class ActionKeysDispatcher {
public:
    void setLeftAndRight(QWidget* left, QWidget* right);
    // True when the event was an action key release that worked a control.
    bool onEvent(const ivu::KeyEvent& ev);

    QWidget* left() const { return actLeft; }
    QWidget* right() const { return actRight; }

private:
    QPointer<QWidget> actLeft;
    QPointer<QWidget> actRight;
};

} // namespace roamtrace
