#pragma once

#include <QPoint>

namespace ivu {
struct KeyEvent;
}

namespace roamtrace::maputils {

// What the gesture recogniser reports to the view it serves.
class GestureListener {
public:
    // A press (or repeat) of a direction key: KeyCodes::UP, DOWN, LEFT or RIGHT.
    virtual void directionPressed(int key) = 0;
    // A direction key was let go: the movement has ended.
    virtual void directionReleased() = 0;
    virtual void enterShortPress() = 0;
    virtual void enterDoublePress() = 0;
    virtual void enterLongPress() = 0;
    // Release of the left (112) or right (113) action key.
    virtual void actionKeyReleased(const ivu::KeyEvent& ev) = 0;
    // The pen moved while down, by (dx, dy) control pixels since the last report.
    virtual void penDragged(int dx, int dy) = 0;
    // The pen was lifted after having moved.
    virtual void penDragReleased() = 0;
    // A short tap without movement, at the release point.
    virtual void penClicked(QPoint p) = 0;
    // The pen stays down without moving (or the right mouse button was pressed), at p.
    virtual void penHeld(QPoint p) = 0;

protected:
    ~GestureListener() = default;
};

} // namespace roamtrace::maputils
