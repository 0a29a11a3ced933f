#include "roamtrace/gpsutils/receiver/UdpPort.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <netinet/in.h>
#include <sys/socket.h>
#include <utility>

namespace roamtrace::gpsutils {

namespace {

// A sender's address and port alone: an IPv6 address's flow label may change between its
// datagrams. An IPv4 sender heard on an IPv6 socket is told by its mapped address.
std::string_view senderKey(const sockaddr_storage& from, std::array<char, 20>& key)
{
    if (from.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(from);
        std::memcpy(key.data(), &a.sin6_addr, 16);
        std::memcpy(key.data() + 16, &a.sin6_port, 2);
        return { key.data(), 18 };
    }
    const auto& a = reinterpret_cast<const sockaddr_in&>(from);
    std::memcpy(key.data(), &a.sin_addr, 4);
    std::memcpy(key.data() + 4, &a.sin_port, 2);
    return { key.data(), 6 };
}

} // namespace

UdpPort::UdpPort(std::string portName)
    : myName(std::move(portName)), myAddress(NetworkPortName::parse(myName)), myDatagram(MAX_DATAGRAM)
{
    if (myAddress) {
        myWords = "on " + myAddress->where();
        myBriefWords = myAddress->onLoopback() ? "loopback" : myAddress->where();
    }
}

bool UdpPort::open(std::string& error)
{
    myWaiter.clear();
    if (mySockets.isOpen()) {
        return true;
    }
    if (!myAddress || myAddress->kind != NetworkPortName::Kind::Udp) {
        error = myName + ": not a UDP address (" + std::string(NetworkPortName::form(NetworkPortName::Kind::Udp)) + ")";
        return false;
    }
    return mySockets.open(*myAddress, SOCK_DGRAM, error);
}

void UdpPort::settingInWords(std::string& out, bool brief) const
{
    out = brief ? myBriefWords : myWords;
}

void UdpPort::close()
{
    // The sockets stay bound: a datagram that comes while the connection re-opens the port is
    // queued, not refused, and a sentence split across that moment is still joined.
}

std::size_t UdpPort::take(char* b, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, myJoined.size() - myJoinedRead);
    std::memcpy(b, myJoined.data() + myJoinedRead, n);
    myJoinedRead += n;
    if (myJoinedRead == myJoined.size()) {
        myJoined.clear(); // keeps its capacity
        myJoinedRead = 0;
    }
    return n;
}

GPSPort::ReadStatus UdpPort::read(char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (!mySockets.isOpen()) {
        error = myName + ": not open";
        return ReadStatus::Failed;
    }
    if (capacity == 0) {
        return ReadStatus::Timeout;
    }
    if (myJoinedRead < myJoined.size()) {
        count = take(b, capacity);
        return ReadStatus::Data;
    }
    const auto fds = mySockets.fds();
    std::array<pollfd, ListeningSockets::MAX> polled{};
    for (std::size_t i = 0; i < fds.size(); ++i) {
        polled[i] = { fds[i], POLLIN, 0 };
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const auto waited = myWaiter.awaitRead(std::span(polled.data(), fds.size()), deadline, myName, error)) {
            return *waited;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (polled[i].revents == 0) {
                continue;
            }
            // Every datagram waiting on this socket, up to what one read may return.
            while (myJoined.size() < capacity) {
                sockaddr_storage from{};
                socklen_t fromLength = sizeof from;
                const ssize_t n = ::recvfrom(fds[i], myDatagram.data(), myDatagram.size(), MSG_DONTWAIT,
                    reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (n < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNREFUSED) {
                        error = myName + ": " + std::strerror(errno);
                        return ReadStatus::Failed;
                    }
                    break;
                }
                std::array<char, 20> key{};
                myJoiner.add(
                    senderKey(from, key), std::string_view(myDatagram.data(), static_cast<std::size_t>(n)), myJoined);
            }
        }
        if (myJoinedRead < myJoined.size()) {
            count = take(b, capacity);
            return ReadStatus::Data;
        }
    }
}

} // namespace roamtrace::gpsutils
