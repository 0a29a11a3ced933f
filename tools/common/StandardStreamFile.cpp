#include "tools/common/StandardStreamFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace roamtrace::tools {

namespace {

constexpr std::size_t BLOCK = 64 * 1024;

// Writes all of b[0..n) to fd; false on a failure (errno set).
[[nodiscard]] bool writeAll(int fd, const char* b, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, b, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        b += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Copies from to to until the end of from; an empty text, or the reason of the failure.
std::string copy(int from, int to, const char* fromName, const char* toName)
{
    std::vector<char> block(BLOCK);
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::string("cannot read ") + fromName + ": " + std::strerror(errno);
        }
        if (!writeAll(to, block.data(), static_cast<std::size_t>(n)))
            return std::string("cannot write ") + toName + ": " + std::strerror(errno);
    }
}

} // namespace

StandardStreamFile::~StandardStreamFile()
{
    if (!myPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(myPath, ec);
    }
}

int StandardStreamFile::create(std::string& error)
{
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    std::string name = (dir / "roamtrace-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot make a temporary file in " + dir.string() + ": " + std::strerror(errno);
        return -1;
    }
    myPath = name;
    return fd;
}

namespace {

gpsutils::Result<void> outcome(std::string error)
{
    if (error.empty())
        return {};
    return gpsutils::Problem(std::move(error));
}

} // namespace

gpsutils::Result<void> StandardStreamFile::takeStandardInput()
{
    std::string error;
    const int fd = create(error);
    if (fd < 0)
        return outcome(std::move(error));
    error = copy(STDIN_FILENO, fd, "standard input", myPath.c_str());
    if (::close(fd) != 0 && error.empty())
        error = "cannot write " + myPath.string() + ": " + std::strerror(errno);
    return outcome(std::move(error));
}

gpsutils::Result<void> StandardStreamFile::makeForOutput()
{
    std::string error;
    const int fd = create(error);
    if (fd < 0)
        return outcome(std::move(error));
    ::close(fd);
    return {};
}

gpsutils::Result<void> StandardStreamFile::copyToStandardOutput() const
{
    const int fd = ::open(myPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return outcome("cannot read " + myPath.string() + ": " + std::strerror(errno));
    std::string error = copy(fd, STDOUT_FILENO, myPath.c_str(), "standard output");
    ::close(fd);
    return outcome(std::move(error));
}

} // namespace roamtrace::tools
