#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>

namespace roamtrace::testing {

// A stand-in gpsd for one client on a free loopback port: greets, takes the watch request,
// answers with the stream it was given, then holds the connection until the client goes.
class FakeGpsd {
public:
    explicit FakeGpsd(std::string stream) : myStream(std::move(stream))
    {
        myFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(myFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(myFd, 4);
        socklen_t len = sizeof a;
        ::getsockname(myFd, reinterpret_cast<sockaddr*>(&a), &len);
        myPort = ntohs(a.sin_port);
        myThread = std::thread([this] { serve(); });
    }
    ~FakeGpsd()
    {
        myThread.join();
        ::close(myFd);
    }
    FakeGpsd(const FakeGpsd&) = delete;
    FakeGpsd& operator=(const FakeGpsd&) = delete;

    int port() const { return myPort; }
    std::string name() const { return "gpsd://127.0.0.1:" + std::to_string(myPort); }
    // The client's watch request, without its line feed; read once the client has gone.
    std::string watchRequest;

private:
    static void send(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
    void serve()
    {
        pollfd p{ myFd, POLLIN, 0 };
        if (::poll(&p, 1, 5000) != 1) {
            return;
        }
        const int c = ::accept4(myFd, nullptr, nullptr, SOCK_CLOEXEC);
        send(c, "{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n");
        char ch = 0;
        pollfd q{ c, POLLIN, 0 };
        while (::poll(&q, 1, 5000) == 1 && ::recv(c, &ch, 1, 0) == 1 && ch != '\n') {
            watchRequest += ch;
        }
        send(c, myStream);
        while (::poll(&q, 1, 5000) == 1 && ::recv(c, &ch, 1, 0) == 1) { }
        ::close(c);
    }

    std::string myStream;
    int myFd = -1;
    int myPort = 0;
    std::thread myThread;
};

} // namespace roamtrace::testing
