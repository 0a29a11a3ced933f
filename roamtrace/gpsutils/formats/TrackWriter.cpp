#include "roamtrace/gpsutils/formats/TrackWriter.h"

#include "roamtrace/gpsutils/model/TrackRecord.h"

namespace roamtrace::gpsutils {

bool TrackWriter::open(const std::filesystem::path& file)
{
    myError.clear();
    if (Result<void> opened = myOut.open(file); !opened) {
        myError = opened.problem().text();
        return false;
    }
    writeHead();
    return true;
}

bool TrackWriter::close()
{
    writeTail();
    if (Result<void> committed = myOut.commit(); !committed) {
        myError = committed.problem().text();
        return false;
    }
    return true;
}

bool TrackWriter::writeRecords(const std::filesystem::path& file, const std::vector<const TrackRecord*>& tracks,
    const std::function<void(double)>& progress)
{
    constexpr std::size_t PROGRESS_STEP = 16384; // points between progress calls
    if (!open(file))
        return false;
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
    if (!close())
        return false;
    if (progress)
        progress(1.0);
    return true;
}

} // namespace roamtrace::gpsutils
