#include "roamtrace/gpsutils/geo/TrackPoint.h"

#include "roamtrace/gpsutils/io/Converters.h"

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
    double values[13] = {};
    int integers[2] = {};
    char chars[3] = {' ', ' ', ' '};
    Converters::parseCSVSentence("VVVCCCVVIVVVVVVVVI", line, 0,
                                 static_cast<int>(line.size()) - 1, values, integers, chars);
    lat = values[0];
    lon = values[1];
    if (!(lat <= 90.0 && lat >= -90.0 && lon <= 180.0 && lon >= -180.0)) {
        return false;
    }
    altSeaLevel = values[2];
    date = integers[0];
    time = values[5];
    speed = values[6];
    heading = values[7];
    avgSpeed = values[8];
    avgHeading = values[9];
    lengthHere = values[10];
    upwardsHere = values[11];
    downwardsHere = values[12];
    durationHere = integers[1];
    computeTime();
    computeUTMAndCartesian();
    return true;
}

} // namespace roamtrace::gpsutils
