#include "roamtrace/maputils/model/WaypointFile.h"

#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <array>
#include <cmath>
#include <fstream>

namespace roamtrace::maputils {

using gpsutils::GeoPoint;
using gpsutils::TrackRecord;

namespace {

// The line of the first byte that no text file holds (a control byte other than tab, line
// feed and carriage return); 0 when the head of the file is text. An image or an archive
// shows such bytes within its first kilobytes.
int firstBinaryLine(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::array<char, 8192> head{};
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    int line = 1;
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
        const auto c = static_cast<unsigned char>(head[static_cast<std::size_t>(i)]);
        if (c == '\n') {
            ++line;
        } else if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) {
            return line;
        }
    }
    return 0;
}

} // namespace

gpsutils::Result<void> WaypointFile::read(const std::filesystem::path& file, TrackRecord& record)
{
    auto refuse = [&](gpsutils::Problem problem) {
        record.removeAll();
        return problem;
    };
    if (const int line = firstBinaryLine(file); line > 0) {
        return refuse(gpsutils::Problem(file.string(), line, "binary data, not a waypoint file"));
    }
    if (auto read = gpsutils::readLogFile(file, record, TrackRecord::OPTION_ENDTRACK); !read) {
        return refuse(read.problem());
    }
    for (std::size_t k = 0; k < record.size(); ++k) {
        const GeoPoint& p = record.pointAt(k);
        if (!(std::abs(p.lat) <= 90.0) || !(std::abs(p.lon) <= 180.0)) {
            return refuse(gpsutils::Problem(
                file.string(), "point " + std::to_string(k + 1) + ": position outside -90..90, -180..180 degrees"));
        }
    }
    makeTrackPoints(record);
    return {};
}

gpsutils::Result<void> WaypointFile::write(const std::filesystem::path& file, TrackRecord& record)
{
    record.reCompute();
    return gpsutils::writeLogFile(record, file);
}

void WaypointFile::makeTrackPoints(TrackRecord& record)
{
    bool allTrackPoints = true;
    for (GeoPoint* p : record.points()) {
        allTrackPoints = allTrackPoints && p->asTrackPoint() != nullptr;
    }
    if (allTrackPoints) {
        return;
    }
    TrackRecord converted;
    for (GeoPoint* p : record.points()) {
        if (p->asTrackPoint()) {
            converted.addTrackPoint(*p->asTrackPoint());
        } else {
            // The position fields; the rest as a new TrackPoint has them.
            static_cast<GeoPoint&>(converted.addTrackPoint()) = *p;
        }
    }
    record = std::move(converted);
}

} // namespace roamtrace::maputils
