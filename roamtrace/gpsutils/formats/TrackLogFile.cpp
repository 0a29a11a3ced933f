#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include "roamtrace/gpsutils/formats/ExporterToCSV.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"

namespace roamtrace::gpsutils {

bool readLogFile(const std::filesystem::path& file, TrackRecord& tr, int option, std::string* error)
{
    return TrackLogReader::readFile(file, tr, option, error);
}

std::unique_ptr<TrackRecord> readLogFile(const std::filesystem::path& file, int option, std::string* error)
{
    auto tr = std::make_unique<TrackRecord>();
    if (!TrackLogReader::readFile(file, *tr, option, error)) {
        return nullptr;
    }
    return tr;
}

bool readLogText(std::string_view text, TrackRecord& tr, int option, std::string* error)
{
    static_cast<void>(error); // text in memory cannot fail to be read
    return TrackLogReader::readText(text, tr, option);
}

bool writeLogFile(const TrackRecord& tr, const std::filesystem::path& file, std::string* error)
{
    ExporterToCSV writer;
    Result<void> written = writer.open(file);
    if (written) {
        for (GeoPoint* p : tr.points()) {
            writer.addPoint(*p);
        }
        written = writer.close();
    }
    if (!written && error != nullptr) {
        *error = written.problem().text();
    }
    return written.ok();
}

} // namespace roamtrace::gpsutils
