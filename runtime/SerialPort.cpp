#include "runtime/SerialPort.h"

#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ivu {

using roamtrace::gpsutils::GPSPort;
using roamtrace::gpsutils::SerialPortOptions;

namespace {

[[nodiscard]] bool speedOf(int rate, speed_t& out)
{
    switch (rate) {
    case 4800:
        out = B4800;
        return true;
    case 9600:
        out = B9600;
        return true;
    case 19200:
        out = B19200;
        return true;
    case 38400:
        out = B38400;
        return true;
    case 57600:
        out = B57600;
        return true;
    case 115200:
        out = B115200;
        return true;
    default:
        return false;
    }
}

std::string sysError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Why a device cannot be opened, in the words a user acts on.
std::string openError(const std::string& name, int error)
{
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return name + ": no such device";
    case EBUSY:
        return name + ": busy (in use by another program)";
    case EACCES:
    case EPERM: {
        // The device's group is the one to join (dialout on most systems, uucp on some).
        struct stat st { };
        if (::stat(name.c_str(), &st) == 0) {
            group g{};
            group* found = nullptr;
            std::vector<char> scratch(4096);
            if (::getgrgid_r(st.st_gid, &g, scratch.data(), scratch.size(), &found) == 0 && found != nullptr &&
                st.st_gid != 0) {
                return name + ": permission denied (join the group " + found->gr_name + " to use it)";
            }
        }
        return name + ": permission denied";
    }
    default:
        return name + ": " + std::strerror(error);
    }
}

} // namespace

SerialPort::SerialPort(SerialPortOptions options) : myOptions(std::move(options))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        myWakeRead = fds[0];
        myWakeWrite = fds[1];
    }
}

SerialPort::~SerialPort()
{
    close();
    if (myWakeRead >= 0) {
        ::close(myWakeRead);
        ::close(myWakeWrite);
    }
}

roamtrace::gpsutils::SerialGPSConnection::PortMaker SerialPort::maker()
{
    return [](const SerialPortOptions& o) { return std::make_unique<SerialPort>(o); };
}

bool SerialPort::configure(std::string& error)
{
    speed_t speed = B4800;
    if (myOptions.rate == SerialPortOptions::RATE_AUTO) {
        error = myOptions.name + ": no rate set (an automatic rate is found by the connection)";
        return false;
    }
    if (!speedOf(myOptions.rate, speed)) {
        error = myOptions.name + ": unsupported rate " + std::to_string(myOptions.rate);
        return false;
    }
    tcflag_t size = CS8;
    switch (myOptions.bits) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        error = myOptions.name + ": unsupported data bits " + std::to_string(myOptions.bits);
        return false;
    }
    if (myOptions.parity < SerialPortOptions::PARITY_NONE || myOptions.parity > SerialPortOptions::PARITY_SPACE ||
        (myOptions.stop != 1 && myOptions.stop != 2)) {
        error = myOptions.name + ": unsupported parity or stop bits";
        return false;
    }
    termios t{};
    if (::tcgetattr(myFd, &t) != 0) {
        return true; // a character device that is no terminal (/dev/null): read it as it is
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= size | CLOCAL | CREAD;
    switch (myOptions.parity) {
    case SerialPortOptions::PARITY_ODD:
        t.c_cflag |= PARENB | PARODD;
        break;
    case SerialPortOptions::PARITY_EVEN:
        t.c_cflag |= PARENB;
        break;
    case SerialPortOptions::PARITY_MARK:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SerialPortOptions::PARITY_SPACE:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (myOptions.stop == 2) {
        t.c_cflag |= CSTOPB;
    }
    // No flow control: receivers only talk, and many leave the handshake lines unwired.
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(myFd, TCSANOW, &t) != 0) {
        error = sysError(myOptions.name);
        return false;
    }
    return true;
}

bool SerialPort::open(std::string& error)
{
    close();
    const std::string notSerial = myOptions.name + ": not a serial device (use --replay for a recording)";
    struct stat st { };
    if (::stat(myOptions.name.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        error = notSerial; // never opened: a FIFO would block, a file be re-read forever
        return false;
    }
    myFd = ::open(myOptions.name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (myFd < 0) {
        error = openError(myOptions.name, errno);
        return false;
    }
    if (::fstat(myFd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        error = notSerial; // replaced since the check above
        close();
        return false;
    }
    if (::flock(myFd, LOCK_EX | LOCK_NB) != 0) {
        error = openError(myOptions.name, EBUSY);
        close();
        return false;
    }
    ::ioctl(myFd, TIOCEXCL); // a no-op on what is not a terminal
    if (!configure(error)) {
        close();
        return false;
    }
    return true;
}

void SerialPort::close()
{
    if (myFd >= 0) {
        ::ioctl(myFd, TIOCNXCL);
        ::close(myFd); // releases the flock too
        myFd = -1;
    }
}

void SerialPort::interrupt()
{
    if (myWakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(myWakeWrite, &c, 1);
    }
}

GPSPort::ReadStatus SerialPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (myFd < 0) {
        error = myOptions.name + ": not open";
        return ReadStatus::Failed;
    }
    pollfd fds[2] = { { myFd, POLLIN, 0 }, { myWakeRead, POLLIN, 0 } };
    for (;;) {
        const int r = ::poll(fds, myWakeRead >= 0 ? 2 : 1, timeoutMs);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            error = sysError(myOptions.name);
            return ReadStatus::Failed;
        }
        if (r == 0) {
            return ReadStatus::Timeout;
        }
        if (myWakeRead >= 0 && (fds[1].revents & POLLIN) != 0) {
            return ReadStatus::Interrupted;
        }
        const ssize_t n = ::read(myFd, b, capacity);
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return ReadStatus::Data;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        error = n == 0 ? myOptions.name + ": end of data (device hung up)" : sysError(myOptions.name);
        return ReadStatus::Failed;
    }
}

} // namespace ivu
