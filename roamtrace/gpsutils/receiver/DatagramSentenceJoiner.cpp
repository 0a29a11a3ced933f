#include "roamtrace/gpsutils/receiver/DatagramSentenceJoiner.h"

#include <algorithm>
#include <cstring>

namespace roamtrace::gpsutils {

namespace {

bool startsSentence(char c)
{
    return c == '$' || c == '!'; // "!" starts AIS sentences, which multiplexers mix in
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the bytes from a sentence's start hold its checksum already: "*" and two digits.
bool isComplete(std::string_view s)
{
    const std::size_t star = s.find('*');
    return star != std::string_view::npos && s.size() >= star + 3 && isHex(s[star + 1]) && isHex(s[star + 2]);
}

} // namespace

DatagramSentenceJoiner::Sender& DatagramSentenceJoiner::senderOf(std::string_view address)
{
    const std::size_t n = std::min(address.size(), Sender{}.address.size());
    Sender* oldest = mySenders.data();
    for (Sender& s : mySenders) {
        if (s.lastHeard != 0 && s.addressLength == n && std::memcmp(s.address.data(), address.data(), n) == 0) {
            return s;
        }
        if (s.lastHeard < oldest->lastHeard) {
            oldest = &s;
        }
    }
    // A new sender takes a free slot or that of the sender heard least recently.
    oldest->pending.clear();
    std::memcpy(oldest->address.data(), address.data(), n);
    oldest->addressLength = n;
    return *oldest;
}

void DatagramSentenceJoiner::add(std::string_view sender, std::string_view datagram, std::string& out)
{
    Sender& s = senderOf(sender);
    s.lastHeard = ++myClock;
    // A sentence leaves on a line of its own, whatever another sender left before it.
    const auto emit = [&out, &s] {
        if (!out.empty() && out.back() != '\n') {
            out += "\r\n";
        }
        out += s.pending;
        s.pending.clear();
    };
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        const char c = datagram[i];
        if (startsSentence(c)) {
            // A new sentence: what came before it of this sender is done, whole or not.
            if (!s.pending.empty()) {
                emit();
            }
            s.pending += c;
        } else if (s.pending.empty()) {
            out += c; // between sentences: line ends, or junk
        } else if (c == '\r' || c == '\n') {
            emit();
            out += c;
        } else {
            s.pending += c;
            if (isComplete(s.pending)) {
                emit();
                // The sender's line end, if it sends one, follows at once; else one is made.
                if (i + 1 == datagram.size() || (datagram[i + 1] != '\r' && datagram[i + 1] != '\n')) {
                    out += "\r\n";
                }
            } else if (s.pending.size() > MAX_PENDING) {
                emit();
            }
        }
    }
}

void DatagramSentenceJoiner::flush(std::string& out)
{
    for (Sender& s : mySenders) {
        out += s.pending;
    }
    reset();
}

void DatagramSentenceJoiner::reset()
{
    for (Sender& s : mySenders) {
        s.pending.clear();
        s.lastHeard = 0;
        s.addressLength = 0;
    }
    myClock = 0;
}

} // namespace roamtrace::gpsutils
