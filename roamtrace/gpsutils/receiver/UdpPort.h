#pragma once

#include "roamtrace/gpsutils/receiver/DatagramSentenceJoiner.h"
#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/ListeningSockets.h"
#include "roamtrace/gpsutils/receiver/NetworkPortName.h"
#include "roamtrace/gpsutils/receiver/SocketWaiter.h"

#include <optional>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

// NMEA in UDP datagrams (udp://ADDRESS:PORT), unicast or broadcast, IPv4 or IPv6, from any
// number of senders, as a boat's multiplexer sends them. Datagrams are joined into whole
// sentences per sender (DatagramSentenceJoiner). Plain POSIX sockets, so that headless tools
// need no Qt. The sockets are bound from the first open() to the port's end.
class UdpPort : public GPSPort {
public:
    static constexpr std::size_t MAX_DATAGRAM = 65536;

    explicit UdpPort(std::string portName);
    ~UdpPort() override = default;
    UdpPort(const UdpPort&) = delete;
    UdpPort& operator=(const UdpPort&) = delete;

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override; // keeps the sockets bound
    bool outlastsSilence() const override { return true; }
    void interrupt() override { myWaiter.interrupt(); }
    std::string describe() const override { return myName; }
    // "on 127.0.0.1:10110 and [::1]:10110"; brief "loopback", or the address named.
    void settingInWords(std::string& out, bool brief) const override;

private:
    // Moves what is joined and not yet read into b.
    std::size_t take(char* b, std::size_t capacity);

    std::string myName;
    std::optional<NetworkPortName> myAddress;
    ListeningSockets mySockets;
    SocketWaiter myWaiter;
    DatagramSentenceJoiner myJoiner;
    std::vector<char> myDatagram; // one datagram, reused
    std::string myJoined; // whole sentences not yet read, from myJoinedRead on
    std::size_t myJoinedRead = 0;
    std::string myWords; // the setting in words
    std::string myBriefWords;
};

} // namespace roamtrace::gpsutils
