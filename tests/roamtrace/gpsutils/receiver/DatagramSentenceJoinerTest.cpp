#include "roamtrace/gpsutils/receiver/DatagramSentenceJoiner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace roamtrace::gpsutils {
namespace {

constexpr const char* GGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
constexpr const char* RMC = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,140305,003.1,W*66";

TEST(DatagramSentenceJoinerTest, SentencesSplitAndGatheredPerSender)
{
    const std::string gga = GGA;
    const std::string rmc = RMC;
    const std::string a = "sender A"; // address bytes
    const std::string b = "sender B";
    using Datagrams = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* what;
        Datagrams datagrams;
        std::string out;
    } rows[] = {
        { "one sentence a datagram", { { a, gga + "\r\n" }, { a, rmc + "\r\n" } }, gga + "\r\n" + rmc + "\r\n" },
        { "no line ends", { { a, gga }, { a, rmc } }, gga + "\r\n" + rmc + "\r\n" },
        { "two in one datagram, no line end between", { { a, gga + rmc } }, gga + "\r\n" + rmc + "\r\n" },
        { "split inside the body", { { a, gga.substr(0, 20) }, { a, gga.substr(20) + "\r\n" } }, gga + "\r\n" },
        { "split inside the checksum", { { a, gga.substr(0, gga.size() - 1) }, { a, gga.substr(gga.size() - 1) } },
            gga + "\r\n" },
        { "two senders interleaved",
            { { a, gga.substr(0, 30) }, { b, rmc.substr(0, 10) }, { a, gga.substr(30) + "\r\n" },
                { b, rmc.substr(10) + "\r\n" } },
            gga + "\r\n" + rmc + "\r\n" },
        // What is no sentence passes on, so that junk is told as junk.
        { "junk between sentences", { { a, "\x01\x02xyz" + gga } }, "\x01\x02xyz\r\n" + gga + "\r\n" },
        // A new "$" from the same sender ends what was open: the decoder drops that sentence.
        { "sentence cut short", { { a, gga.substr(0, 30) }, { a, rmc + "\r\n" } },
            gga.substr(0, 30) + "\r\n" + rmc + "\r\n" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        DatagramSentenceJoiner joiner;
        std::string out;
        for (const auto& [sender, datagram] : r.datagrams) {
            joiner.add(sender, datagram, out);
        }
        EXPECT_EQ(out, r.out);
    }
}

TEST(DatagramSentenceJoinerTest, UnfinishedSentencesAreBounded)
{
    DatagramSentenceJoiner joiner;
    std::string out;
    // No "*" for ever: passed on as junk past the bound, not kept growing.
    const std::string open = "$GPGGA," + std::string(DatagramSentenceJoiner::MAX_PENDING + 10, 'x');
    joiner.add("a", open, out);
    EXPECT_GE(out.size(), DatagramSentenceJoiner::MAX_PENDING);
    // More senders than slots: the least recently heard loses its unfinished sentence; the
    // others still join theirs.
    out.clear();
    const std::string gga = GGA;
    for (std::size_t i = 0; i <= DatagramSentenceJoiner::MAX_SENDERS; ++i) {
        joiner.add("sender " + std::to_string(i), gga.substr(0, 20), out);
    }
    EXPECT_EQ(out, "");
    joiner.add("sender 0", gga.substr(20), out); // its start was forgotten
    joiner.add("sender 5", gga.substr(20), out);
    EXPECT_EQ(out, gga.substr(20) + "\r\n" + gga + "\r\n");
    out.clear();
    joiner.flush(out);
    EXPECT_EQ(std::count(out.begin(), out.end(), '$'), 6); // the other unfinished ones
}

} // namespace
} // namespace roamtrace::gpsutils
