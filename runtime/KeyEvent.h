#pragma once

#include <cstdint>

namespace ivu {

// A key event in the device's terms: a press or a release, the device key code and when it
// happened, so that presses can be timed (short, double and long Enter presses).
struct KeyEvent {
    enum class Type { Press, Release };
    static constexpr Type KEY_PRESS = Type::Press;
    static constexpr Type KEY_RELEASE = Type::Release;

    Type type = KEY_PRESS;
    int key = 0; // device key code, see KeyCodes; 0 for keys the device does not know
    std::int64_t time = 0; // milliseconds on the monotonic clock of KeyCodes::now()

    bool isRelease() const { return type == KEY_RELEASE; }
};

} // namespace ivu
