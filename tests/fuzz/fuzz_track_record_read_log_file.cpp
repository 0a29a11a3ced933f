// readLogFile on any bytes, with every read option, then the whole-track steps.
#include "roamtrace/gpsutils/model/TrackRecord.h"
#include "roamtrace/gpsutils/formats/TrackLogFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace roamtrace::gpsutils;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("roamtrace-fuzz-log-" + std::to_string(::getpid()) + ".txt");
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (int option :
        { TrackRecord::OPTION_SINGLETRACK, TrackRecord::OPTION_SEPARATETRACK, TrackRecord::OPTION_ENDTRACK }) {
        TrackRecord tr;
        if (roamtrace::gpsutils::readLogFile(file, tr, option)) {
            std::vector<TrackRecord> parts = tr.makeSplitTracks();
            tr.reverse();
            tr.makeOneTrack();
            tr.reCompute();
        }
    }
    return 0;
}
