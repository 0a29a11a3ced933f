#pragma once

#include <string_view>

namespace ivu {

// How much of the machine's memory is in use, in per cent, as the map views check it before
// drawing: 100 - MemAvailable * 100 / MemTotal of /proc/meminfo.
class MemoryLoad {
public:
    // The load now; -1 when the system gives no memory status.
    static int percent();
    // The load that a /proc/meminfo text gives; -1 when it lacks either line.
    static int fromMeminfo(std::string_view text);
};

} // namespace ivu
