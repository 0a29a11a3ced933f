#include "roamtrace/gpsutils/io/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;
std::atomic<unsigned> gTempCounter{ 0 };

// The file a path finally names: a symbolic link is followed (relative links from their own
// directory), so that the link stays and the file it points to is the one replaced.
std::filesystem::path followLinks(std::filesystem::path path)
{
    for (int depth = 0; depth < 40; ++depth) { // the system's own limit on nested links
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
            break;
        }
        const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec) {
            break;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::failWith(const char* what, const std::filesystem::path& file)
{
    if (!myFailed) {
        myError = std::string(what) + " " + file.string() + ": " + std::strerror(errno);
    }
    myFailed = true;
    return false;
}

void AtomicFileWriter::discard()
{
    if (myFd >= 0) {
        ::close(myFd);
        myFd = -1;
    }
    if (!myTemp.empty()) {
        ::unlink(myTemp.c_str());
        myTemp.clear();
    }
}

Result<void> AtomicFileWriter::outcome(bool ok) const
{
    if (ok) {
        return {};
    }
    if (myError.empty()) { // commit() without a successful open()
        return Problem(myTarget.string(), "not open for writing");
    }
    return Problem(myError);
}

Result<void> AtomicFileWriter::open(const std::filesystem::path& target)
{
    return outcome(openFile(target));
}

Result<void> AtomicFileWriter::commit()
{
    return outcome(commitFile());
}

bool AtomicFileWriter::openFile(const std::filesystem::path& target)
{
    discard();
    myTarget = target;
    myReplaced = followLinks(target);
    myFailed = false;
    myError.clear();
    myBuffer.clear();
    myBuffer.reserve(kFlushSize);
    // A hidden name in the same directory, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = myReplaced;
        temp.replace_filename("." + myReplaced.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
            std::to_string(gTempCounter.fetch_add(1)));
        myFd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (myFd >= 0) {
            myTemp = temp;
            return keepPermissions();
        }
        if (errno != EEXIST) {
            return failWith("Cannot create", target);
        }
    }
    return failWith("Cannot create", target);
}

bool AtomicFileWriter::keepPermissions()
{
    // A new file takes the umask's permissions; the one it replaces keeps its own (a private
    // 0600 file must not become readable by all). Only the permission bits: set-id bits are
    // not handed to a file this process wrote.
    struct stat old { };
    if (::stat(myReplaced.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return true; // a new file
    }
    const mode_t wanted = old.st_mode & 0777;
    if (::fchmod(myFd, wanted) == 0) {
        return true;
    }
    // A file system without permissions (FAT) gives every file the same ones: nothing is lost.
    const int error = errno;
    struct stat now { };
    if (::fstat(myFd, &now) == 0 && (now.st_mode & 0777) == wanted) {
        return true;
    }
    errno = error;
    failWith("Cannot keep the permissions of", myTarget);
    discard();
    return false;
}

bool AtomicFileWriter::flush()
{
    std::size_t done = 0;
    while (done < myBuffer.size()) {
        const ssize_t n = ::write(myFd, myBuffer.data() + done, myBuffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            myBuffer.clear();
            return failWith("Cannot write", myTarget);
        }
        done += static_cast<std::size_t>(n);
    }
    myBuffer.clear();
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes)
{
    if (myFailed || myFd < 0) {
        return false;
    }
    myBuffer.insert(myBuffer.end(), bytes.begin(), bytes.end());
    return myBuffer.size() < kFlushSize || flush();
}

bool AtomicFileWriter::commitFile()
{
    if (myFailed || myFd < 0) {
        discard();
        return false;
    }
    if (!flush()) {
        discard();
        return false;
    }
    if (::fsync(myFd) != 0) {
        failWith("Cannot write", myTarget);
        discard();
        return false;
    }
    const int fd = myFd;
    myFd = -1;
    if (::close(fd) != 0) {
        failWith("Cannot write", myTarget);
        discard();
        return false;
    }
    if (::rename(myTemp.c_str(), myReplaced.c_str()) != 0) {
        failWith("Cannot replace", myTarget);
        discard();
        return false;
    }
    myTemp.clear();
    return true;
}

} // namespace roamtrace::gpsutils
