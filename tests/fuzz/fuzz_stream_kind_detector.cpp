// Random bytes through the detector of a stream's kind, as a whole content and as the head of a
// longer one, and through the track log layout that it and the log reader share.

#include "roamtrace/gpsutils/formats/StreamKindDetector.h"
#include "roamtrace/gpsutils/formats/TrackLogLayout.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::StreamKindDetector;
    using roamtrace::gpsutils::TrackLogLayout;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool complete : { true, false }) {
        const StreamKindDetector::Result r = StreamKindDetector::detect(bytes, complete);
        // Refused content always says why; accepted content never needs to.
        if ((r.kind == StreamKindDetector::Kind::Unknown) == r.reason.empty()) {
            __builtin_trap();
        }
    }
    // A line of the layout is never also a line cut short of it.
    if (TrackLogLayout::isTrackLine(bytes) && TrackLogLayout::isTornLine(bytes)) {
        __builtin_trap();
    }
    return 0;
}
