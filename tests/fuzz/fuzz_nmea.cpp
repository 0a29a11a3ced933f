// Random bytes through the NMEA framing and decoding, cut into chunks at random places the
// way the reading loop cuts the stream: kept bytes move to the front, noise is discarded.

#include "roamtrace/gpsutils/NMEADecoder.h"
#include "roamtrace/gpsutils/ReceiverEvent.h"
#include "roamtrace/gpsutils/ReceiverListener.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Sink : roamtrace::gpsutils::ReceiverListener {
    double sum = 0;
    void onEvent(const roamtrace::gpsutils::ReceiverEvent& e) override { sum += e.point.time + e.point.lat; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::NMEADecoder;
    if (size == 0) {
        return 0;
    }
    std::atomic<int> status{NMEADecoder::STATUS_OK};
    NMEADecoder decoder(status, nullptr);
    Sink sink;
    decoder.setListener(&sink);
    // The first byte seeds the chunk lengths; the rest is the stream.
    unsigned seed = data[0];
    ++data;
    --size;
    constexpr std::size_t BUFFMAX = 1024;
    char buffer[BUFFMAX];
    std::size_t fill = 0;
    while (size > 0) {
        seed = seed * 1103515245U + 12345U;
        std::size_t n = 1 + (seed >> 16) % (BUFFMAX - fill);
        n = n > size ? size : n;
        std::memcpy(buffer + fill, data, n);
        data += n;
        size -= n;
        const std::size_t total = fill + n;
        const std::size_t consumed = decoder.parseNMEAContent(buffer, total);
        if (consumed > total) {
            __builtin_trap();
        }
        fill = total - consumed;
        std::memmove(buffer, buffer + consumed, fill);
        if (BUFFMAX - fill < 2) {
            fill = 0;
        }
    }
    return 0;
}
