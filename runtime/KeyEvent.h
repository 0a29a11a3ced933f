#pragma once

#include <cstdint>

namespace ivu {

// A key event in the device's terms: kind 100 (press) or 101 (release), the device key code and
// when it happened, so that presses can be timed (short, double and long Enter presses).
struct KeyEvent {
    static constexpr int KEY_PRESS = 100;
    static constexpr int KEY_RELEASE = 101;

    int type = KEY_PRESS;
    int key = 0;           // device key code, see KeyCodes; 0 for keys the device does not know
    std::int64_t time = 0; // milliseconds on the monotonic clock of KeyCodes::now()

    bool isRelease() const { return type == KEY_RELEASE; }
};

} // namespace ivu
