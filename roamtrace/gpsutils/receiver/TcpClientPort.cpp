#include "roamtrace/gpsutils/receiver/TcpClientPort.h"

#include "roamtrace/gpsutils/receiver/StreamSocket.h"

#include <chrono>
#include <span>
#include <unistd.h>
#include <utility>

namespace roamtrace::gpsutils {

TcpClientPort::TcpClientPort(std::string portName)
    : myName(std::move(portName)), myAddress(NetworkPortName::parse(myName))
{ }

void TcpClientPort::close()
{
    if (myFd >= 0) {
        ::close(myFd);
        myFd = -1;
    }
}

bool TcpClientPort::open(std::string& error)
{
    close();
    myWaiter.clear();
    if (!myAddress || myAddress->kind != NetworkPortName::Kind::TcpClient) {
        error = myName + ": not a TCP address (" +
            std::string(NetworkPortName::form(NetworkPortName::Kind::TcpClient)) + ", the port from 1 to 65535)";
        return false;
    }
    if (!StreamSocket::connect(myAddress->host, myAddress->port, myWaiter, CONNECT_TIMEOUT_MS, myName,
            " (is the sender's TCP server on?)", myFd, error)) {
        return false;
    }
    StreamSocket::keepAlive(myFd);
    return true;
}

GPSPort::ReadStatus TcpClientPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (myFd < 0) {
        error = myName + ": not connected";
        return ReadStatus::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{ myFd, POLLIN, 0 };
        if (const auto waited = myWaiter.awaitRead(std::span(&p, 1), deadline, myName, error)) {
            return *waited;
        }
        if (const auto got =
                StreamSocket::receive(myFd, b, capacity, count, myName, "the sender closed the connection", error)) {
            return *got;
        }
    }
}

} // namespace roamtrace::gpsutils
