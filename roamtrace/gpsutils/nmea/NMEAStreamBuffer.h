#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

class NMEASentenceSink;

// The bytes of an NMEA stream between two reads. New bytes are read straight into its free
// space; decode() frames every whole sentence held (NMEALexer) and keeps an unfinished one at
// the front for the next read. This is the one place where noise is dropped: an unfinished
// sentence longer than MAXHELD is not NMEA (a standard sentence is at most 82 bytes,
// proprietary ones a few hundred), and keeping it would leave no room for the next read.
class NMEAStreamBuffer {
public:
    static constexpr std::size_t MAXHELD = 512; // bytes of an unfinished sentence kept
    static constexpr std::size_t MINCAPACITY = 2 * MAXHELD; // leaves room for a read after any kept tail

    // capacity in bytes; raised to MINCAPACITY.
    explicit NMEAStreamBuffer(std::size_t capacity = MINCAPACITY);

    // Where the next bytes go, and how many fit there.
    char* space() { return myBytes.data() + myFill; }
    std::size_t spaceLeft() const { return myBytes.size() - myFill; }
    // count bytes were written at space().
    void added(std::size_t count) { myFill += count; }

    // Frames the bytes held and hands each verified sentence to sink; an unfinished sentence
    // stays (or is dropped as noise, see above).
    void decode(NMEASentenceSink& sink);
    // Copies bytes in, decoding whenever the space is full and once at the end.
    void feed(std::string_view bytes, NMEASentenceSink& sink);
    // Forgets what is held (a new stream begins).
    void clear() { myFill = 0; }

    const char* data() const { return myBytes.data(); }
    std::size_t held() const { return myFill; }
    std::size_t capacity() const { return myBytes.size(); }

private:
    std::vector<char> myBytes;
    std::size_t myFill = 0;
};

} // namespace roamtrace::gpsutils
