#include "roamtrace/gpsutils/convert/NMEATrackInput.h"

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/nmea/NMEAStreamBuffer.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"
#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace roamtrace::gpsutils {

namespace {
constexpr std::size_t kBlockSize = 1 << 20; // bytes read at once
} // namespace

bool NMEATrackInput::read(const PointSink& sink, const Progress& progress)
{
    myMessage.clear();
    const std::string name = myFile.string();
    const double total = progressTotal(myFile);

    // The same decoder and tracer as a live receiver, fed at once from the file: the replay
    // port tells the capture format from plain text. The tracer records without a log file.
    ReplayFilePort port(myFile, true);
    std::string error;
    if (!port.open(error)) {
        myMessage = "Error reading input file " + name + ": " + error;
        return false;
    }
    std::atomic<GpsStatus> status{ NMEADecoder::STATUS_OK }; // the file is open: data arriving
    NMEADecoder decoder(status, nullptr);
    if (const auto day = port.firstDay()) {
        decoder.presumeFirstDay(*day);
    } else if (myFirstDay) {
        decoder.presumeFirstDay(*myFirstDay);
    }
    // A new recording, as the Record menu starts one: its first fix is always kept.
    PositionTracer tracer(nullptr, PositionTracer::STATUS_OFF, {});
    // Without a log file there is nothing to open: recording cannot be refused.
    static_cast<void>(tracer.setStatus(PositionTracer::STATUS_RECORDING));
    tracer.setMinDistance(myMinDistance);
    decoder.setListener(&tracer);

    std::size_t points = 0;
    myUntimedCount = 0;
    myUndatedCount = 0;
    myBadSentenceCount = 0;
    GeoPoint untimed;
    // The tracer keeps its last retained point apart from its track, so the track can be
    // handed on and emptied after every block.
    const auto drain = [&] {
        for (GeoPoint* p : tracer.track().points()) {
            if (!p->hasLatLon())
                p->computeLatLonAlt();
            p->computeLatLonToUTMRef();
            const MeasuredPoint* m = p->asMeasuredPoint();
            if (m == nullptr || m->date != 0) {
                sink(*p);
                continue;
            }
            // Without a date a track log can hold (none given, or outside 2000 to 2099): the
            // position without a time, as a GPX point of another century.
            ++(decoder.outOfRangeDates() > 0 ? myUntimedCount : myUndatedCount);
            untimed.initialise();
            untimed.lat = p->lat;
            untimed.lon = p->lon;
            untimed.altSeaLevel = p->altSeaLevel;
            untimed.computeLatLonToUTMRef();
            sink(untimed);
        }
        points += tracer.track().size();
        tracer.track().removeAll();
    };
    NMEAStreamBuffer buffer(kBlockSize);
    std::uint64_t delivered = 0;
    for (;;) {
        std::size_t count = 0;
        const GPSPort::ReadStatus got = port.read(buffer.space(), buffer.spaceLeft(), 0, count, error);
        if (got == GPSPort::ReadStatus::EndOfStream)
            break;
        if (got == GPSPort::ReadStatus::Failed || got == GPSPort::ReadStatus::Interrupted) {
            port.close();
            myMessage = "Error reading input file ";
            myMessage.append(name).append(": ").append(error);
            return false;
        }
        if (got != GPSPort::ReadStatus::Data)
            continue;
        delivered += count;
        buffer.added(count);
        buffer.decode(decoder);
        drain();
        if (progress && !progress(std::min(1.0, static_cast<double>(delivered) / total))) {
            port.close();
            myMessage = stoppedMessage(myFile);
            return false;
        }
    }
    port.close();
    decoder.finishStream(); // a fix still held back at the end of the file
    drain();
    myBadSentenceCount = static_cast<std::size_t>(decoder.badSentences());
    if (points == 0) {
        myMessage = "Error reading input file " + name + ": it holds no valid fix";
        return false;
    }
    return true;
}

} // namespace roamtrace::gpsutils
