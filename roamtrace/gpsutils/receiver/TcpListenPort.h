#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/ListeningSockets.h"
#include "roamtrace/gpsutils/receiver/NetworkPortName.h"
#include "roamtrace/gpsutils/receiver/SocketWaiter.h"

#include <optional>
#include <string>

namespace roamtrace::gpsutils {

// NMEA pushed by a sender that connects to us (tcp-listen://ADDRESS:PORT), as phone apps that
// share their GNSS do. The listening sockets live as long as the port, across re-openings, so a
// sender that reconnects while the connection waits to re-open is kept in the backlog. One
// sender is read at a time: a new connection replaces the current one, since a sender that
// reconnects has usually lost the old one without closing it. Plain POSIX sockets.
class TcpListenPort : public GPSPort {
public:
    explicit TcpListenPort(std::string portName);
    ~TcpListenPort() override { dropSender(); }
    TcpListenPort(const TcpListenPort&) = delete;
    TcpListenPort& operator=(const TcpListenPort&) = delete;

    // Listens (once); the sender's connection is taken by read().
    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    // Keeps the sender's connection and the listening, which end with the port (or when the
    // sender closes).
    void close() override;
    bool outlastsSilence() const override { return true; }
    void interrupt() override { myWaiter.interrupt(); }
    std::string describe() const override { return myName; }
    // "listening on 127.0.0.1:10110 and [::1]:10110", then "a sender connected on ...";
    // brief "listening", "connected".
    void settingInWords(std::string& out, bool brief) const override;

private:
    void dropSender();
    // Takes the newest waiting connection of a listening socket, if any.
    void accept(int listener);

    std::string myName;
    std::optional<NetworkPortName> myAddress;
    ListeningSockets myListeners;
    SocketWaiter myWaiter;
    int myFd = -1; // the sender's connection
    std::string myListeningWords; // the setting in words, before and after a sender came
    std::string myConnectedWords;
};

} // namespace roamtrace::gpsutils
