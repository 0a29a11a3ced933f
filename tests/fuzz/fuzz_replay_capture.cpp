// Any file through the replay port, as a capture file (hexadecimal chunk lengths and bytes) or
// as NMEA text: no crash, no read past a chunk, every read within the room given, and the end
// of the file ends a fast replay.

#include "roamtrace/gpsutils/receiver/ReplayFilePort.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::GPSPort;
    using roamtrace::gpsutils::ReplayFilePort;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_replay_capture." + std::to_string(::getpid()));
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    ReplayFilePort port(file, true);
    std::string error;
    if (!port.open(error)) {
        return 0;
    }
    char buffer[512];
    // The room varies so that chunks meet reads shorter and longer than themselves.
    const std::size_t room = size == 0 ? 1 : 1 + data[0] % sizeof buffer;
    for (std::size_t reads = 0; reads < size + 16; ++reads) {
        std::size_t count = 0;
        const GPSPort::ReadStatus status = port.read(buffer, room, 0, count, error);
        if (count > room) {
            __builtin_trap();
        }
        if (status != GPSPort::ReadStatus::Data && status != GPSPort::ReadStatus::Timeout) {
            break;
        }
    }
    port.close();
    return 0;
}
