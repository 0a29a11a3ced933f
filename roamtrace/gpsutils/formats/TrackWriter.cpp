#include "roamtrace/gpsutils/formats/TrackWriter.h"

#include "roamtrace/gpsutils/model/TrackRecord.h"

namespace roamtrace::gpsutils {

Result<void> TrackWriter::open(const std::filesystem::path& file)
{
    if (Result<void> opened = myOut.open(file); !opened) {
        return opened;
    }
    writeHead();
    return {};
}

Result<void> TrackWriter::close()
{
    writeTail();
    return myOut.commit();
}

Result<void> TrackWriter::writeRecords(const std::filesystem::path& file, const std::vector<const TrackRecord*>& tracks,
    const std::function<void(double)>& progress)
{
    constexpr std::size_t PROGRESS_STEP = 16384; // points between progress calls
    if (Result<void> opened = open(file); !opened)
        return opened;
    std::size_t totalPoints = 0;
    for (const TrackRecord* t : tracks)
        totalPoints += t->size();
    std::size_t donePoints = 0;
    for (const TrackRecord* t : tracks) {
        beginTrack();
        for (GeoPoint* p : t->points()) {
            addPoint(*p);
            if (progress && (++donePoints % PROGRESS_STEP) == 0)
                progress(static_cast<double>(donePoints) / static_cast<double>(totalPoints));
        }
    }
    if (Result<void> closed = close(); !closed)
        return closed;
    if (progress)
        progress(1.0);
    return {};
}

} // namespace roamtrace::gpsutils
