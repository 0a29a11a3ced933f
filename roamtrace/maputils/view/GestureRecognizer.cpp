#include "roamtrace/maputils/view/GestureRecognizer.h"

#include "roamtrace/maputils/view/GestureClock.h"
#include "roamtrace/maputils/view/GestureListener.h"
#include "runtime/KeyCodes.h"

#include <algorithm>

namespace roamtrace::maputils {

using ivu::KeyCodes;

GestureRecognizer::GestureRecognizer(GestureListener& listener, GestureClock& clock)
    : myListener(listener), myClock(clock)
{ }

GestureRecognizer::~GestureRecognizer()
{
    if (tickerForEnter != 0)
        myClock.cancelTimer(tickerForEnter);
    cancelHold();
}

bool GestureRecognizer::keyEvent(const ivu::KeyEvent& ev, bool autoRepeat)
{
    const bool release = ev.isRelease();
    switch (ev.key) {
    case KeyCodes::DOWN:
        // Within the Enter window Down counts towards the gesture (press and release each)
        // and does not move the image.
        if (tickerForEnter != 0) {
            if (!autoRepeat)
                ++iNumberEnterPressed;
            return true;
        }
        [[fallthrough]];
    case KeyCodes::UP:
    case KeyCodes::LEFT:
    case KeyCodes::RIGHT:
        if (!release)
            myListener.directionPressed(ev.key);
        else if (!autoRepeat) // a held key's repeats are presses; only the last release ends it
            myListener.directionReleased();
        return true;
    case KeyCodes::LEFT_ACTION:
    case KeyCodes::RIGHT_ACTION:
        if (!release)
            return false; // the press goes on; only the release works the pull-down
        if (!autoRepeat)
            myListener.actionKeyReleased(ev);
        return true;
    case KeyCodes::ENTER:
        // A held Enter repeats on desktops; the gesture counts real presses only.
        if (!autoRepeat) {
            if (release)
                enterReleased();
            else
                enterPressed();
        }
        return true;
    case SPACE:
        if (!release && !autoRepeat)
            myListener.enterLongPress();
        return true;
    default:
        return false;
    }
}

void GestureRecognizer::enterPressed()
{
    if (tickerForEnter == 0) {
        tickerForEnter = myClock.startTimer(INTDBLPRESSMS, [this] { enterTicked(); });
        iEnterPressed = std::max<qint64>(myClock.now(), 1);
        iNumberEnterPressed = 0;
    }
    ++iNumberEnterPressed;
    isEnterDown = true;
}

void GestureRecognizer::enterReleased()
{
    isEnterDown = false;
    if (iEnterPressed > 0 && myClock.now() - iEnterPressed > INTLGPRESSMS) {
        if (tickerForEnter != 0)
            myClock.cancelTimer(tickerForEnter);
        tickerForEnter = 0;
        iEnterPressed = 0;
        myListener.enterLongPress();
    }
}

void GestureRecognizer::enterTicked()
{
    tickerForEnter = 0;
    if (isEnterDown)
        return; // still held: the release decides
    const int count = iNumberEnterPressed;
    iEnterPressed = 0;
    if (count == 1)
        myListener.enterShortPress();
    else if (count == 2)
        myListener.enterDoublePress();
    else
        myListener.enterLongPress();
}

void GestureRecognizer::penPressed(QPoint p)
{
    notPenHeld = true;
    notPenDragged = true;
    iStampWhenPressed = myClock.now();
    poPress = p;
    myPenDown = true;
    cancelHold();
    myHoldTimer = myClock.startTimer(PENHOLDMS, [this] { holdTicked(); });
}

void GestureRecognizer::penMoved(QPoint p)
{
    if (!myPenDown)
        return;
    const int dx = p.x() - poPress.x();
    const int dy = p.y() - poPress.y();
    if (dx == 0 && dy == 0)
        return;
    notPenDragged = false;
    poPress = p;
    cancelHold(); // a pen that moves is not held
    myListener.penDragged(dx, dy);
    notPenHeld = true;
}

void GestureRecognizer::penReleased(QPoint p)
{
    if (!myPenDown)
        return;
    myPenDown = false;
    cancelHold();
    if (notPenDragged) {
        if (myClock.now() - iStampWhenPressed < PENCLICKMS && notPenHeld)
            myListener.penClicked(p);
    } else {
        myListener.penDragReleased();
    }
}

void GestureRecognizer::penCancelled()
{
    if (!myPenDown)
        return;
    myPenDown = false;
    cancelHold();
    if (!notPenDragged)
        myListener.penDragReleased();
}

void GestureRecognizer::secondaryPressed(QPoint p)
{
    myListener.penHeld(p);
}

void GestureRecognizer::holdTicked()
{
    myHoldTimer = 0;
    notPenHeld = false;
    myListener.penHeld(poPress);
}

void GestureRecognizer::cancelHold()
{
    if (myHoldTimer != 0)
        myClock.cancelTimer(myHoldTimer);
    myHoldTimer = 0;
}

} // namespace roamtrace::maputils
