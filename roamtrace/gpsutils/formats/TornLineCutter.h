#pragma once

#include "roamtrace/gpsutils/io/Result.h"

namespace roamtrace::gpsutils {

// Before a track log is appended to: a last line without its line feed. The next line appended
// would be glued to it and both read as one bogus point. A line that is whole (every field of
// its kind there and readable, as a hand-edited file leaves it) gets its line feed and is kept;
// a line that is not was cut off while being written (full disk, a file size limit, power
// lost), and the file is cut back to just after its last line feed (to nothing when it has none).
class TornLineCutter {
public:
    enum class Repair {
        NONE, // the log is empty or ends in a line feed
        COMPLETED, // a whole last line got its line feed
        CUT // a torn last line was removed
    };
    // fd: the log, open for reading and writing (appending). bytes: the bytes cut (CUT).
    // A problem (the system's reason; the caller knows the file) when the end could not be
    // read or mended.
    [[nodiscard]] static Result<Repair> repair(int fd, long long& bytes);
};

} // namespace roamtrace::gpsutils
