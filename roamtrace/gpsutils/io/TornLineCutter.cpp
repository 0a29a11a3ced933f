#include "roamtrace/gpsutils/io/TornLineCutter.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

long long TornLineCutter::cut(int fd, std::string& error)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    const off_t size = st.st_size;
    // Back from the end in blocks until a line feed; a torn line is at most one line long,
    // but a tail of NULs left by a crash may be longer.
    char block[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const auto want = static_cast<std::size_t>(end - start);
        const ssize_t got = ::pread(fd, block, want, start);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != static_cast<ssize_t>(want)) {
            error = got < 0 ? std::strerror(errno) : "the file changed while read";
            return -1;
        }
        const void* lf = ::memrchr(block, '\n', want);
        if (lf != nullptr) {
            end = start + (static_cast<const char*>(lf) - block) + 1;
            break;
        }
        end = start;
    }
    if (end == size) {
        return 0;
    }
    if (::ftruncate(fd, end) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    return static_cast<long long>(size - end);
}

} // namespace roamtrace::gpsutils
