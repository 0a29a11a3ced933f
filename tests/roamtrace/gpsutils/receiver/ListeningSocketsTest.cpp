#include "roamtrace/gpsutils/receiver/ListeningSockets.h"
#include "tests/support/LoopbackSockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <set>
#include <string>

namespace roamtrace::gpsutils {
namespace {

// The addresses the sockets are bound to, as text ("127.0.0.1", "::1", "0.0.0.0").
std::set<std::string> boundTo(const ListeningSockets& sockets)
{
    std::set<std::string> out;
    for (const int fd : sockets.fds()) {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        char text[INET6_ADDRSTRLEN] = "";
        if (a.ss_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&a)->sin_addr, text, sizeof text);
        } else {
            ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
        }
        out.insert(text);
    }
    return out;
}

TEST(ListeningSocketsTest, TheLoopbackUnlessAnAddressIsNamed)
{
    for (const int type : { SOCK_DGRAM, SOCK_STREAM }) {
        SCOPED_TRACE(type);
        const std::string port = std::to_string(roamtrace::testing::freeLoopbackPort(type));
        const struct {
            std::string name;
            std::set<std::string> bound;
        } rows[] = {
            { "udp://:" + port, { "127.0.0.1", "::1" } },
            { "udp://0.0.0.0:" + port, { "0.0.0.0" } },
            { "udp://[::]:" + port, { "::" } }, // IPv4 senders too
            { "udp://127.0.0.1:" + port, { "127.0.0.1" } },
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            ListeningSockets sockets;
            std::string error;
            ASSERT_TRUE(sockets.open(*NetworkPortName::parse(r.name), type, error)) << error;
            EXPECT_EQ(boundTo(sockets), r.bound);
        }
    }
    ListeningSockets sockets;
    std::string error;
    EXPECT_FALSE(sockets.open(*NetworkPortName::parse("udp://192.0.2.1:10110"), SOCK_DGRAM, error));
    EXPECT_EQ(error, "udp://192.0.2.1:10110: cannot listen on 192.0.2.1:10110: Cannot assign requested address");
    EXPECT_FALSE(sockets.isOpen());
}

} // namespace
} // namespace roamtrace::gpsutils
