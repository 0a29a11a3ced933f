#include "roamtrace/gpsutils/receiver/TcpListenPort.h"

#include "roamtrace/gpsutils/receiver/StreamSocket.h"

#include <array>
#include <chrono>
#include <span>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace roamtrace::gpsutils {

TcpListenPort::TcpListenPort(std::string portName)
    : myName(std::move(portName)), myAddress(NetworkPortName::parse(myName))
{ }

bool TcpListenPort::open(std::string& error)
{
    myWaiter.clear();
    if (!myAddress || myAddress->kind != NetworkPortName::Kind::TcpListen) {
        error = myName + ": not a TCP listening address (" +
            std::string(NetworkPortName::form(NetworkPortName::Kind::TcpListen)) + ", the port from 1 to 65535)";
        return false;
    }
    return myListeners.isOpen() || myListeners.open(*myAddress, SOCK_STREAM, error);
}

void TcpListenPort::settingInWords(std::string& out, bool brief) const
{
    if (brief) {
        out = myFd >= 0 ? "connected" : "listening";
    } else {
        out = myFd >= 0 ? myConnectedWords : myListeningWords;
    }
}

void TcpListenPort::close()
{
    // The sender's connection stays: a sender that was silent a while is still the sender,
    // and it cannot tell that it should connect again.
}

void TcpListenPort::dropSender()
{
    if (myFd >= 0) {
        ::close(myFd);
        myFd = -1;
    }
}

void TcpListenPort::accept(int listener)
{
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return; // none waiting (any other error: the sender tries again)
        }
        dropSender();
        myFd = fd;
        StreamSocket::keepAlive(myFd);
    }
}

GPSPort::ReadStatus TcpListenPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (!myListeners.isOpen()) {
        error = myName + ": not listening";
        return ReadStatus::Failed;
    }
    const auto listeners = myListeners.fds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::array<pollfd, ListeningSockets::MAX + 1> polled{};
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            polled[i] = { listeners[i], POLLIN, 0 };
        }
        polled[listeners.size()] = { myFd, POLLIN, 0 }; // -1 before a sender has come: ignored
        if (const auto waited =
                myWaiter.awaitRead(std::span(polled.data(), listeners.size() + 1), deadline, myName, error)) {
            return *waited;
        }
        const int before = myFd;
        for (std::size_t i = 0; i < listeners.size(); ++i) {
            if (polled[i].revents != 0) {
                accept(listeners[i]);
            }
        }
        if (myFd < 0 || myFd != before || polled[listeners.size()].revents == 0) {
            continue; // no sender yet, or a new one: its data, when they come, wake the next wait
        }
        if (const auto got =
                StreamSocket::receive(myFd, b, capacity, count, myName, "the sender closed the connection", error)) {
            if (*got == ReadStatus::Failed) {
                dropSender();
            }
            return *got;
        }
    }
}

} // namespace roamtrace::gpsutils
