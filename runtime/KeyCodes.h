#pragma once

#include "runtime/KeyEvent.h"

class QKeyEvent;

namespace ivu {

// The one place where Qt keys become the device's key codes. The action keys share their
// codes with the letters p and q on the device, so only the function and soft keys map to
// them here: a typed letter keeps its Qt code and never works an action key.
class KeyCodes {
public:
    static constexpr int LEFT_ACTION = 112;
    static constexpr int RIGHT_ACTION = 113;
    static constexpr int HOME = 75002;
    static constexpr int END = 75003;
    static constexpr int UP = 75004;
    static constexpr int DOWN = 75005;
    static constexpr int LEFT = 75006;
    static constexpr int RIGHT = 75007;
    static constexpr int ENTER = 75009;
    static constexpr int MENU = 75010;
    static constexpr int BACKSPACE = 75011;
    static constexpr int ESCAPE = 75012;
    static constexpr int DELETE = 75013;

    // True for the two action keys, which work a panel's bottom controls.
    static constexpr bool isActionKey(int key) { return key == LEFT_ACTION || key == RIGHT_ACTION; }
    // Device code of a Qt key (Qt::Key value); letters and other keys give 0.
    static int fromQtKey(int qtKey);
    // The device event of a Qt key press or release; auto-repeats count as presses. Its time is
    // now(): the window system's own time stamps use other clocks, and synthetic events have none.
    static KeyEvent fromQt(const QKeyEvent& event);
    // Milliseconds on a monotonic clock (never set back), the clock of KeyEvent::time.
    static std::int64_t now();
};

} // namespace ivu
