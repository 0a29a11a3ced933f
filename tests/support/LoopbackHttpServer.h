#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roamtrace::testing {

// A listener on 127.0.0.1 (a free port) that records the first line of every request it
// receives and hangs up without an answer: what a file must not make the program reach. Hanging
// up (rather than never answering) lets a regression fail its test instead of blocking it.
class LoopbackHttpServer {
public:
    LoopbackHttpServer()
    {
        myListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (myListener < 0 || ::bind(myListener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(myListener, 8) != 0 || ::getsockname(myListener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        myPort = ntohs(addr.sin_port);
        myThread = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer()
    {
        myStop = true;
        if (myThread.joinable()) {
            myThread.join();
        }
        if (myListener >= 0) {
            ::close(myListener);
        }
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // 0 when no port could be had.
    int port() const { return myPort; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(myPort) + path; }

    // The requests received so far, waiting up to within for a first one (a request started
    // by the code under test may still be on its way).
    std::vector<std::string> requests(std::chrono::milliseconds within) const
    {
        const auto end = std::chrono::steady_clock::now() + within;
        while (connections() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::lock_guard lock(myMutex);
        return myRequests;
    }

private:
    int connections() const { return myConnections.load(); }

    void serve()
    {
        while (!myStop) {
            pollfd p{ myListener, POLLIN, 0 };
            if (::poll(&p, 1, 20) > 0) {
                const int c = ::accept(myListener, nullptr, nullptr);
                if (c >= 0) {
                    char buf[512];
                    pollfd r{ c, POLLIN, 0 };
                    const ssize_t n = ::poll(&r, 1, 500) > 0 ? ::recv(c, buf, sizeof buf, 0) : 0;
                    ::close(c);
                    const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0U);
                    {
                        const std::lock_guard lock(myMutex);
                        myRequests.push_back(text.substr(0, text.find("\r\n")));
                    }
                    ++myConnections;
                }
            }
        }
    }

    int myListener = -1;
    int myPort = 0;
    std::atomic<bool> myStop{ false };
    std::atomic<int> myConnections{ 0 };
    mutable std::mutex myMutex;
    std::vector<std::string> myRequests;
    std::thread myThread;
};

} // namespace roamtrace::testing
