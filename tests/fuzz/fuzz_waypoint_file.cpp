// The waypoint file reader on any bytes: no crash, no undefined behaviour. A file it takes
// gives at least one point, every one a track point on the globe; a file it refuses leaves
// the record empty and says why.
#include "roamtrace/maputils/model/WaypointFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::GeoPoint;
    using roamtrace::gpsutils::TrackRecord;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("roamtrace-fuzz-waypoints-" + std::to_string(::getpid()) + ".txt");
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    TrackRecord record;
    record.addGeoPoint(GeoPoint(1.0, 2.0, 0.0)); // what was there before is replaced
    const auto read = roamtrace::maputils::WaypointFile::read(file, record);
    if (read) {
        if (record.empty())
            __builtin_trap();
        for (std::size_t k = 0; k < record.size(); ++k) {
            const GeoPoint& p = record.pointAt(k);
            if (record.trackPointAt(k) == nullptr || !(std::abs(p.lat) <= 90.0) || !(std::abs(p.lon) <= 180.0))
                __builtin_trap();
        }
    } else if (!record.empty() || read.problem().text().empty()) {
        __builtin_trap();
    }
    return 0;
}
