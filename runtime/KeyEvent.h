#pragma once

namespace ivu {

// A key event in the device's terms: kind 100 (press) or 101 (release) and the device key code.
struct KeyEvent {
    static constexpr int KEY_PRESS = 100;
    static constexpr int KEY_RELEASE = 101;

    int type = KEY_PRESS;
    int key = 0; // device key code, see KeyCodes; 0 for keys the device does not know

    bool isRelease() const { return type == KEY_RELEASE; }
};

} // namespace ivu
