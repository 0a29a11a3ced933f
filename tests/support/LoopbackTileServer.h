#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roamtrace::testing {

// A tile server on 127.0.0.1 (a free port): GET /tiles/Z/X/Y.png answers a 256-pixel PNG
// coloured after the tile, with an ETag and Cache-Control max-age, and 304 to a matching
// If-None-Match. HTTP/1.1 with keep-alive, one thread per connection, so that the peaks of open
// connections and of requests at once are those the client made. Every request is logged.
//
// What it can be told to do: answer the first tooManyFirst requests with 429 and a Retry-After,
// hold every tile request after the first serveLimit tiles served with 200 unanswered until
// release() or the end (for killing a client in the middle), take delayMs before each answer.
class LoopbackTileServer {
public:
    struct Request {
        std::string path;
        std::string userAgent;
        std::string ifNoneMatch;
        int status = 0; // 0: held, never answered
        int connection = 0;
        std::chrono::steady_clock::time_point at;
    };

    LoopbackTileServer()
    {
        myListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (myListener < 0 || ::bind(myListener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(myListener, 16) != 0 || ::getsockname(myListener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        myPort = ntohs(addr.sin_port);
        myThread = std::thread([this] { accept(); });
    }
    ~LoopbackTileServer() { stop(); }
    LoopbackTileServer(const LoopbackTileServer&) = delete;
    LoopbackTileServer& operator=(const LoopbackTileServer&) = delete;

    // Closes the listener and every connection: from now on nothing answers.
    void stop()
    {
        myStop = true;
        release();
        if (myThread.joinable()) {
            myThread.join();
        }
        for (std::thread& t : myWorkers) {
            if (t.joinable()) {
                t.join();
            }
        }
        myWorkers.clear();
        if (myListener >= 0) {
            ::close(myListener);
            myListener = -1;
        }
    }

    int port() const { return myPort; }
    std::string tileTemplate() const { return "http://127.0.0.1:" + std::to_string(myPort) + "/tiles/{z}/{x}/{y}.png"; }

    std::atomic<int> maxAge{ 0 };
    std::atomic<int> tooManyFirst{ 0 };
    std::atomic<int> retryAfterSeconds{ 1 };
    std::atomic<int> serveLimit{ -1 };
    std::atomic<int> delayMs{ 0 };

    void release()
    {
        const std::lock_guard lock(myMutex);
        myReleased = true;
        myWake.notify_all();
    }
    std::vector<Request> log() const
    {
        const std::lock_guard lock(myMutex);
        return myLog;
    }
    int peakConnections() const { return myPeakConnections.load(); }
    int peakRequests() const { return myPeakRequests.load(); }
    int served() const { return myServed.load(); }
    // Waits up to within for a count of requests logged (answered or held).
    bool awaitRequests(std::size_t n, std::chrono::milliseconds within) const
    {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            if (log().size() >= n) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static QByteArray tilePng(int z, int x, int y)
    {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(QColor::fromHsv((x * 47 + y * 91 + z * 13) % 360, 60, 230));
        QPainter p(&img);
        p.setPen(Qt::darkGray);
        p.drawRect(0, 0, 255, 255);
        // No text: the server also runs in programs without a QGuiApplication (fonts).
        for (int i = 0; i <= (x + y) % 5; ++i) {
            p.drawLine(40 + 20 * i, 100, 40 + 20 * i, 156);
        }
        p.end();
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    }

private:
    void accept()
    {
        int id = 0;
        while (!myStop) {
            pollfd p{ myListener, POLLIN, 0 };
            if (::poll(&p, 1, 20) > 0) {
                const int c = ::accept(myListener, nullptr, nullptr);
                if (c >= 0) {
                    myWorkers.emplace_back([this, c, n = ++id] { serve(c, n); });
                }
            }
        }
    }

    static std::string header(const std::string& head, const std::string& name)
    {
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        const std::string key = "\r\n" + name + ":";
        const std::size_t at = lower.find(key);
        if (at == std::string::npos) {
            return {};
        }
        std::size_t from = at + key.size();
        while (from < head.size() && head[from] == ' ') {
            ++from;
        }
        return head.substr(from, head.find("\r\n", from) - from);
    }

    void raise(std::atomic<int>& now, std::atomic<int>& peak, int by)
    {
        const int v = now += by;
        int old = peak.load();
        while (v > old && !peak.compare_exchange_weak(old, v)) { }
    }

    void serve(int c, int id)
    {
        raise(myOpen, myPeakConnections, 1);
        std::string in;
        char buf[4096];
        while (!myStop) {
            const std::size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) {
                pollfd r{ c, POLLIN, 0 };
                if (::poll(&r, 1, 20) <= 0) {
                    continue;
                }
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) {
                    break;
                }
                in.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            const std::string head = in.substr(0, end + 2);
            in.erase(0, end + 4);
            raise(myBusy, myPeakRequests, 1);
            const bool ok = answer(c, id, head);
            --myBusy;
            if (!ok) {
                break;
            }
        }
        --myOpen;
        ::close(c);
    }

    bool answer(int c, int id, const std::string& head)
    {
        Request rq;
        const std::size_t sp = head.find(' ');
        rq.path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        rq.userAgent = header(head, "user-agent");
        rq.ifNoneMatch = header(head, "if-none-match");
        rq.connection = id;
        rq.at = std::chrono::steady_clock::now();
        int z = 0;
        int x = 0;
        int y = 0;
        const bool isTile = std::sscanf(rq.path.c_str(), "/tiles/%d/%d/%d.png", &z, &x, &y) == 3;
        std::size_t index = 0;
        {
            std::unique_lock lock(myMutex);
            index = myLog.size();
            myLog.push_back(rq);
            if (isTile && serveLimit >= 0 && myGranted >= serveLimit) {
                myWake.wait(lock, [&] { return myReleased || myStop.load(); });
                return false; // never answered: the client sees the connection go
            }
            ++myGranted;
        }
        if (delayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
        }
        std::string status;
        std::string extra;
        QByteArray body;
        const std::string etag = "\"" + std::to_string(z) + "-" + std::to_string(x) + "-" + std::to_string(y) + "\"";
        int code = 200;
        if (!isTile) {
            code = 404;
            status = "404 Not Found";
        } else if (myTooMany.fetch_add(1) < tooManyFirst) {
            code = 429;
            status = "429 Too Many Requests";
            extra = "Retry-After: " + std::to_string(retryAfterSeconds.load()) + "\r\n";
        } else if (rq.ifNoneMatch == etag) {
            code = 304;
            status = "304 Not Modified";
            extra = "ETag: " + etag + "\r\nCache-Control: max-age=" + std::to_string(maxAge.load()) + "\r\n";
        } else {
            status = "200 OK";
            body = tilePng(z, x, y);
            extra = "Content-Type: image/png\r\nETag: " + etag +
                "\r\nCache-Control: max-age=" + std::to_string(maxAge.load()) + "\r\n";
        }
        {
            const std::lock_guard lock(myMutex);
            myLog[index].status = code;
        }
        const std::string out =
            "HTTP/1.1 " + status + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        bool ok =
            sendAll(c, out.data(), out.size()) && sendAll(c, body.constData(), static_cast<std::size_t>(body.size()));
        if (code == 200) {
            ++myServed;
        }
        return ok;
    }

    static bool sendAll(int c, const char* data, std::size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(c, data, n, MSG_NOSIGNAL);
            if (w <= 0) {
                return false;
            }
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }

    int myListener = -1;
    int myPort = 0;
    std::atomic<bool> myStop{ false };
    std::atomic<int> myOpen{ 0 };
    std::atomic<int> myBusy{ 0 };
    std::atomic<int> myPeakConnections{ 0 };
    std::atomic<int> myPeakRequests{ 0 };
    std::atomic<int> myServed{ 0 };
    std::atomic<int> myTooMany{ 0 };
    int myGranted = 0; // tile requests let past the hold, under myMutex
    mutable std::mutex myMutex;
    std::condition_variable myWake;
    bool myReleased = false;
    std::vector<Request> myLog;
    std::thread myThread;
    std::vector<std::thread> myWorkers;
};

} // namespace roamtrace::testing
