// Random bytes through the NMEA framing and decoding, cut into chunks at random places and
// buffered by the reading loop's own stream buffer.

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"

#include <algorithm>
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
    using roamtrace::gpsutils::GpsStatus;
    using roamtrace::gpsutils::NMEADecoder;
    using roamtrace::gpsutils::NMEAStreamBuffer;
    if (size == 0) {
        return 0;
    }
    std::atomic<GpsStatus> status{NMEADecoder::STATUS_OK};
    NMEADecoder decoder(status, nullptr);
    Sink sink;
    decoder.setListener(&sink);
    // The first byte seeds the chunk lengths; the rest is the stream.
    unsigned seed = data[0];
    ++data;
    --size;
    NMEAStreamBuffer buffer;
    while (size > 0) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t n = std::min(size, 1 + (seed >> 16) % buffer.spaceLeft());
        std::memcpy(buffer.space(), data, n);
        buffer.added(n);
        data += n;
        size -= n;
        buffer.decode(decoder);
        if (buffer.held() > NMEAStreamBuffer::MAXHELD) {
            __builtin_trap();
        }
    }
    decoder.finishStream();
    return 0;
}
