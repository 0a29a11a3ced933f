#pragma once

#include "runtime/KeyEvent.h"

#include <QPoint>
#include <QtGlobal>

namespace roamtrace::maputils {

class GestureClock;
class GestureListener;

// Turns the pen and the keys of one image view into its gestures:
// - the four direction keys move (every press, repeats included) and end the move on release;
// - Enter is a short, double or long press, told apart by a 500 ms timer opened at the first
//   press: one press released in time is short, two are double, three or more (a Down key
//   event in the window counts as well) are long, and a press held past 500 ms is long when it
//   is released; Space is a long press at once;
// - the pen is a click (lifted within 500 ms, not moved, not held), a drag (any movement, one
//   pixel is enough), or a hold (700 ms down without moving; a right button press at once);
// - releases of the two action keys are handed on for the panel's pull-downs.
// Time comes from the injected clock, not from the events, so that tests control it.
class GestureRecognizer {
public:
    static constexpr int INTLGPRESSMS = 500; // an Enter press held longer is a long press
    static constexpr int INTDBLPRESSMS = 500; // the window in which Enter presses are counted
    static constexpr int PENCLICKMS = 500; // a tap lifted sooner is a click
    static constexpr int PENHOLDMS = 700; // the pen down this long without moving is held
    static constexpr int SPACE = 32; // device code of the space bar

    GestureRecognizer(GestureListener& listener, GestureClock& clock);
    ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // A key event; autoRepeat marks the events of a key held down. True when consumed.
    bool keyEvent(const ivu::KeyEvent& ev, bool autoRepeat = false);

    void penPressed(QPoint p);
    void penMoved(QPoint p);
    void penReleased(QPoint p);
    // The touch was taken away by the system: ends a drag, never clicks.
    void penCancelled();
    // The desktop's stand-in for holding the pen: the right mouse button.
    void secondaryPressed(QPoint p);

    bool isEnterGestureOpen() const { return tickerForEnter != 0 || iEnterPressed > 0; }
    bool isPenDown() const { return myPenDown; }

private:
    void enterPressed();
    void enterReleased();
    void enterTicked();
    void holdTicked();
    void cancelHold();

    GestureListener& myListener;
    GestureClock& myClock;

    // Enter gesture
    qint64 iEnterPressed = 0; // time of the press that opened the gesture; 0 none
    int iNumberEnterPressed = 0;
    int tickerForEnter = 0; // running Enter timer; 0 none
    bool isEnterDown = false;

    // Pen
    QPoint poPress; // last pen position of the press or drag
    qint64 iStampWhenPressed = 0;
    bool notPenHeld = false;
    bool notPenDragged = false;
    bool myPenDown = false;
    int myHoldTimer = 0;
};

} // namespace roamtrace::maputils
