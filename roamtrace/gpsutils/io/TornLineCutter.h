#pragma once

#include <string>

namespace roamtrace::gpsutils {

// Before a track log is appended to: a last line without its line feed was cut off while being
// written (full disk, a file size limit, power lost). The next line appended would be glued to
// it and both read as one bogus point, so the fragment goes: the file is cut back to just after
// its last line feed (to nothing when it has none).
class TornLineCutter {
public:
    // fd: the log, open for reading and writing. The number of bytes cut (0 when the log is
    // empty or ends in a line feed); -1 with error set when the end cannot be read or cut.
    static long long cut(int fd, std::string& error);
};

} // namespace roamtrace::gpsutils
