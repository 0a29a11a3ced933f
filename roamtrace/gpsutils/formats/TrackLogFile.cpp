#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include "roamtrace/gpsutils/formats/ExporterToCSV.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"

namespace roamtrace::gpsutils {

Result<void> readLogFile(const std::filesystem::path& file, TrackRecord& tr, int option)
{
    return TrackLogReader::readFile(file, tr, option);
}

Result<std::unique_ptr<TrackRecord>> readLogFile(const std::filesystem::path& file, int option)
{
    auto tr = std::make_unique<TrackRecord>();
    if (Result<void> read = TrackLogReader::readFile(file, *tr, option); !read) {
        return read.problem();
    }
    return tr;
}

Result<void> readLogText(std::string_view text, TrackRecord& tr, int option)
{
    return TrackLogReader::readText(text, tr, option);
}

Result<void> writeLogFile(const TrackRecord& tr, const std::filesystem::path& file)
{
    ExporterToCSV writer;
    if (Result<void> opened = writer.open(file); !opened) {
        return opened;
    }
    for (GeoPoint* p : tr.points()) {
        writer.addPoint(*p);
    }
    return writer.close();
}

} // namespace roamtrace::gpsutils
