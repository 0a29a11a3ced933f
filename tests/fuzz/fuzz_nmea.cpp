// Random bytes through the NMEA framing and decoding, cut into chunks at random places and
// buffered by the reading loop's own stream buffer; every fix that comes out is checked.

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/nmea/ReceiverEvent.h"
#include "roamtrace/gpsutils/nmea/ReceiverListener.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Whatever the bytes, a fix is a position on the globe at a time of day, dated by a real day or
// not at all (0), and each epoch's fix is reported once: never two fixes of one time in a row.
struct Sink : roamtrace::gpsutils::ReceiverListener {
    double lastFixTime = -1.0;
    void onEvent(const roamtrace::gpsutils::ReceiverEvent& e) override
    {
        using roamtrace::gpsutils::GpsStatus;
        using roamtrace::gpsutils::ReceiverEvent;
        if (e.type != ReceiverEvent::NEWPOINT || e.status != GpsStatus::OK) {
            return; // a status, or the clock running on while the fix is lost
        }
        const auto& p = e.point;
        const int day = p.date / 10000;
        const int month = p.date / 100 % 100;
        const bool dateOk =
            p.date == 0 || (p.date > 0 && p.date < 1000000 && day >= 1 && day <= 31 && month >= 1 && month <= 12);
        if (!(std::fabs(p.lat) <= 90.0 && std::fabs(p.lon) <= 180.0) || !(p.time >= 0.0 && p.time < 240000.0) ||
            !dateOk || p.time == lastFixTime || !(p.speed == -1.0 || p.speed >= 0.0) ||
            !(p.heading == -1.0 || (p.heading >= 0.0 && p.heading <= 360.0))) {
            __builtin_trap();
        }
        lastFixTime = p.time;
    }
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
    std::atomic<GpsStatus> status{ NMEADecoder::STATUS_OK };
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
