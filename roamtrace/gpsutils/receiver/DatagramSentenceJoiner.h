#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// Turns the datagrams of several NMEA senders into one stream of whole sentences. A sentence
// one sender splits across datagrams is joined with that sender's next datagram, never with
// another's; each sentence leaves on a line of its own, also when one datagram holds several
// without line ends, so that the connection's chunks count lines as they do for a serial port.
// Bytes that are no sentence pass on unchanged, so that junk is still seen as junk.
class DatagramSentenceJoiner {
public:
    static constexpr std::size_t MAX_SENDERS = 8; // the least recently heard gives way
    static constexpr std::size_t MAX_PENDING = 512; // an unfinished sentence longer than this is junk

    // Appends to out what datagram (from the sender whose address bytes are sender) completes.
    void add(std::string_view sender, std::string_view datagram, std::string& out);
    // Appends every sender's unfinished bytes to out, as they are, and forgets the senders.
    void flush(std::string& out);
    void reset();

private:
    struct Sender {
        std::array<char, 128> address{}; // a sockaddr_storage's bytes
        std::size_t addressLength = 0;
        std::string pending; // an unfinished sentence, from its "$" or "!"
        std::uint64_t lastHeard = 0; // 0: slot free
    };
    Sender& senderOf(std::string_view address);

    std::array<Sender, MAX_SENDERS> mySenders{};
    std::uint64_t myClock = 0;
};

} // namespace roamtrace::gpsutils
