#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/io/NumberField.h"

#include <algorithm>

namespace roamtrace::gpsutils {

TrackPoint::TrackPoint() = default;

std::unique_ptr<GeoPoint> TrackPoint::getCopy() const
{
    auto copy = std::make_unique<TrackPoint>();
    copy->copyFrom(*this);
    return copy;
}

void TrackPoint::copyFrom(const GeoPoint& o)
{
    MeasuredPoint::copyFrom(o);
    if (const TrackPoint* t = o.asTrackPoint()) {
        durationHere = t->durationHere;
        lengthHere = t->lengthHere;
        avgHeading = t->avgHeading;
        avgSpeed = t->avgSpeed;
        upwardsHere = t->upwardsHere;
        downwardsHere = t->downwardsHere;
    }
}

int TrackPoint::formatInBuffer(std::span<char> buf)
{
    if (buf.size() < static_cast<std::size_t>(TRACK_LINE_LENGTH)) {
        return 0;
    }
    int i = formatPositionFields(buf);
    auto comma = [&] { buf[static_cast<std::size_t>(i++)] = ','; };
    comma();
    i = Converters::writeIntInBuffer(buf, i, 6, date);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 10, 3, time);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 5, 1, speed);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 5, 1, heading);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 5, 1, avgSpeed);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 5, 1, avgHeading);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 10, 1, lengthHere);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 7, 1, upwardsHere);
    comma();
    i = Converters::writeDblInBuffer(buf, i, 7, 1, downwardsHere);
    comma();
    i = Converters::writeIntInBuffer(buf, i, 5, Converters::toInt(durationHere));
    buf[static_cast<std::size_t>(i)] = '\n';
    return i + 1;
}

bool TrackPoint::readFromLogLine(std::string_view line)
{
    // Fields: the point line's six (zone at 3), date, time, speed, heading, mean speed, mean
    // heading, length, climb, descent, duration, and any further ones, ignored. Missing or
    // empty fields after the position read as 0; a field that holds anything must be a number
    // within what its place can hold.
    std::string_view f[TRACK_LINE_FIELDS + 1];
    const std::size_t n = std::min(NumberField::split(line, f), static_cast<std::size_t>(TRACK_LINE_FIELDS));
    double values[TRACK_LINE_FIELDS] = {};
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 3 || (i >= 2 && f[i].empty())) {
            continue; // the zone is recomputed, never read
        }
        const double limit = i == 0 ? 90.0 : i == 1 ? 180.0 : MAX_FIELD_VALUE;
        if (i == 6 || i == 15) {
            const auto v = i == 6 ? NumberField::integer(f[i], 0, 999999)
                                  : NumberField::integer(f[i], -2147483647LL, 2147483647LL);
            if (!v) {
                return false;
            }
            values[i] = static_cast<double>(*v);
        } else if (const auto v = NumberField::decimal(f[i], -limit, limit)) {
            values[i] = *v;
        } else {
            return false;
        }
    }
    if (n < 2) {
        return false;
    }
    lat = values[0];
    lon = values[1];
    altSeaLevel = values[2];
    date = static_cast<int>(values[6]);
    time = values[7];
    speed = values[8];
    heading = values[9];
    avgSpeed = values[10];
    avgHeading = values[11];
    lengthHere = values[12];
    upwardsHere = values[13];
    downwardsHere = values[14];
    durationHere = values[15];
    computeTime();
    computeUTMAndCartesian();
    return true;
}

} // namespace roamtrace::gpsutils
