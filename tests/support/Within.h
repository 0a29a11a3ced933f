#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace roamtrace::testing {

// Whether cond comes to hold within limit, looked at every 10 ms: a wait for what another
// thread or process does, ended by the outcome rather than by a guessed time. Give a generous
// limit; a passing test spends only the time the outcome takes.
inline bool within(std::chrono::milliseconds limit, const std::function<bool()>& cond)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace roamtrace::testing
