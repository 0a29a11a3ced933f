#include "roamtrace/gpsutils/formats/TornLineCutter.h"

#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

namespace {

// Reads want bytes at offset; false with error set.
[[nodiscard]] bool readAt(int fd, char* b, std::size_t want, off_t offset, std::string& error)
{
    for (;;) {
        const ssize_t got = ::pread(fd, b, want, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != static_cast<ssize_t>(want)) {
            error = got < 0 ? std::strerror(errno) : "the file changed while read";
            return false;
        }
        return true;
    }
}

// Whether the last line, without its line feed, is a whole line of the log: read as the
// reader reads a file's last line, after the line before it (which tells its kind).
bool isWholeLine(std::string_view previous, std::string_view last)
{
    std::size_t points = 0;
    TrackLogReader reader([&points](GeoPoint&) { ++points; });
    if (!previous.empty()) {
        (void)reader.addLine(previous, true);
    }
    const std::size_t before = points;
    (void)reader.addLine(last, false);
    return points > before;
}

} // namespace

Result<TornLineCutter::Repair> TornLineCutter::repair(int fd, long long& bytes)
{
    std::string error;
    bytes = 0;
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        return Problem(std::strerror(errno));
    }
    const off_t size = st.st_size;
    // Back from the end in blocks until a line feed; a torn line is at most one line long,
    // but a tail of NULs left by a crash may be longer.
    char block[4096];
    off_t end = size;
    while (end > 0) {
        const off_t start = end > static_cast<off_t>(sizeof block) ? end - static_cast<off_t>(sizeof block) : 0;
        const auto want = static_cast<std::size_t>(end - start);
        if (!readAt(fd, block, want, start, error)) {
            return Problem(error);
        }
        const void* lf = ::memrchr(block, '\n', want);
        if (lf != nullptr) {
            end = start + (static_cast<const char*>(lf) - block) + 1;
            break;
        }
        end = start;
    }
    if (end == size) {
        return Repair::NONE;
    }
    // A whole line is short: the line before it and itself fit in the block.
    constexpr off_t kLine = GeoPoint::LINE_BUFFER_SIZE;
    if (size - end < kLine) {
        const off_t from = end > kLine ? end - kLine : 0;
        const auto want = static_cast<std::size_t>(size - from);
        if (!readAt(fd, block, want, from, error)) {
            return Problem(error);
        }
        const std::string_view text(block, want);
        const auto lastStart = static_cast<std::size_t>(end - from);
        std::string_view previous = text.substr(0, lastStart);
        if (!previous.empty()) {
            previous.remove_suffix(1); // its line feed
            const std::size_t lf = previous.rfind('\n');
            // A line longer than the window is no line of the log: no kind to tell.
            previous = lf != std::string_view::npos ? previous.substr(lf + 1) : (from == 0 ? previous : "");
        }
        if (isWholeLine(previous, text.substr(lastStart))) {
            const ssize_t n = ::write(fd, "\n", 1); // the log is open for appending
            if (n != 1) {
                return Problem(n < 0 ? std::strerror(errno) : "nothing written");
            }
            return Repair::COMPLETED;
        }
    }
    if (::ftruncate(fd, end) != 0) {
        return Problem(std::strerror(errno));
    }
    bytes = static_cast<long long>(size - end);
    return Repair::CUT;
}

} // namespace roamtrace::gpsutils
