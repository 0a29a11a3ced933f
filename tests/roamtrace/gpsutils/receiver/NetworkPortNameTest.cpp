#include "roamtrace/gpsutils/receiver/NetworkPortName.h"

#include <gtest/gtest.h>

#include <optional>

namespace roamtrace::gpsutils {
namespace {

TEST(NetworkPortNameTest, NamesAndTheirParts)
{
    using K = NetworkPortName::Kind;
    using N = NetworkPortName;
    const struct {
        const char* name;
        std::optional<N> parts;
        const char* written; // toString() of the parts
    } rows[] = {
        { "tcp://192.168.1.10:10110", N{ K::TcpClient, "192.168.1.10", 10110 }, "tcp://192.168.1.10:10110" },
        { "TCP://phone.local:8500/", N{ K::TcpClient, "phone.local", 8500 }, "tcp://phone.local:8500" },
        { "tcp://[fe80::1]:2000", N{ K::TcpClient, "fe80::1", 2000 }, "tcp://[fe80::1]:2000" },
        { "tcp://host", std::nullopt, "" }, // TCP has no usual port
        { "tcp://:10110", std::nullopt, "" }, // a client needs a host
        { "tcp-listen://:10110", N{ K::TcpListen, "", 10110 }, "tcp-listen://:10110" },
        { "tcp-listen://[::]:4352", N{ K::TcpListen, "::", 4352 }, "tcp-listen://[::]:4352" },
        { "tcp-listen://0.0.0.0:4352", N{ K::TcpListen, "0.0.0.0", 4352 }, "tcp-listen://0.0.0.0:4352" },
        { "tcp-listen://", std::nullopt, "" },
        { "udp://", N{ K::Udp, "", 10110 }, "udp://:10110" },
        { "udp://:2000", N{ K::Udp, "", 2000 }, "udp://:2000" },
        { "udp://0.0.0.0:10110", N{ K::Udp, "0.0.0.0", 10110 }, "udp://0.0.0.0:10110" },
        { "udp://[::]", N{ K::Udp, "::", 10110 }, "udp://[::]:10110" },
        { "udp://:0", std::nullopt, "" },
        { "udp://:65536", std::nullopt, "" },
        { "udp://:", std::nullopt, "" },
        { "udp://:10x", std::nullopt, "" },
        { "udp://::1:10110", std::nullopt, "" }, // an IPv6 address needs its brackets
        { "udp://[::1", std::nullopt, "" },
        { "udp://[]:10110", std::nullopt, "" },
        { "udp://a b:10110", std::nullopt, "" },
        { "gpsd://localhost:2947", std::nullopt, "" },
        { "/dev/ttyUSB0", std::nullopt, "" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto parts = NetworkPortName::parse(r.name);
        EXPECT_EQ(parts, r.parts);
        if (parts) {
            EXPECT_EQ(parts->toString(), r.written);
            EXPECT_EQ(NetworkPortName::parse(parts->toString()), parts);
        }
    }
    EXPECT_EQ(NetworkPortName::kindOf("tcp-listen://x"), K::TcpListen);
    EXPECT_EQ(NetworkPortName::kindOf("tcp://"), K::TcpClient); // malformed, still meant as TCP
    EXPECT_EQ(NetworkPortName::kindOf("tcpx://"), std::nullopt);
    // Only a named address opens the port to other machines.
    EXPECT_TRUE(NetworkPortName::parse("udp://:10110")->onLoopback());
    EXPECT_EQ(NetworkPortName::parse("udp://:10110")->where(), "127.0.0.1:10110 and [::1]:10110");
    EXPECT_FALSE(NetworkPortName::parse("udp://0.0.0.0:10110")->onLoopback());
}

} // namespace
} // namespace roamtrace::gpsutils
