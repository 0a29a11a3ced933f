// TrackRecord's reading and writing of the track log. They are defined here, beside the log's
// reader and writer, so that the track model itself depends on no file format.
#include "roamtrace/gpsutils/model/TrackRecord.h"

#include "roamtrace/gpsutils/formats/ExporterToCSV.h"
#include "roamtrace/gpsutils/formats/TrackLogReader.h"

namespace roamtrace::gpsutils {

bool TrackRecord::readLogFile(const std::filesystem::path& file, TrackRecord& tr, int option,
                              std::string* error)
{
    return TrackLogReader::readFile(file, tr, option, error);
}

std::unique_ptr<TrackRecord> TrackRecord::readLogFile(const std::filesystem::path& file,
                                                      int option, std::string* error)
{
    auto tr = std::make_unique<TrackRecord>();
    if (!TrackLogReader::readFile(file, *tr, option, error)) {
        return nullptr;
    }
    return tr;
}

bool TrackRecord::readLogText(std::string_view text, TrackRecord& tr, int option,
                              std::string* error)
{
    (void)error; // text in memory cannot fail to be read
    return TrackLogReader::readText(text, tr, option);
}

bool TrackRecord::writeLogFile(const std::filesystem::path& file, std::string* error)
{
    ExporterToCSV writer;
    if (writer.open(file)) {
        for (GeoPoint* p : vPoints) {
            writer.addPoint(*p);
        }
        if (writer.close()) {
            return true;
        }
    }
    if (error != nullptr) {
        *error = writer.error();
    }
    return false;
}

} // namespace roamtrace::gpsutils
