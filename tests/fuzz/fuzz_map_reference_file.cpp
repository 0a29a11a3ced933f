// The map reference file reader on any bytes: no crash, no undefined behaviour, and what it
// reads is written back in a form that reads back the same; a file read whole is what its
// points say, and the lines left unread lie after the heading. (A small negative value writes as
// "-0000.00" and reads back as 0, so the bytes settle after the second writing.)
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using roamtrace::gpsutils::MapReferenceFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    roamtrace::gpsutils::MapReferenceFile file;
    if (!file.parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
        return 0;
    }
    if (file.points.size() > static_cast<std::size_t>(file.pointCount < 0 ? 0 : file.pointCount))
        __builtin_trap();
    if (file.unreadFirst < 0 || file.unreadFirst > file.unreadLast || (file.unreadFirst > 0 && file.unreadFirst < 4))
        __builtin_trap();
    if (file.readWhole() != file.describeUnread().empty())
        __builtin_trap();
    for (auto& p : file.points) {
        p.computeCartesian();
    }
    // Line 1 must stay one line for the round trip.
    if (file.imageName.find_first_of("\r\n") != std::string::npos)
        return 0;
    roamtrace::gpsutils::MapReferenceFile again;
    if (!again.parse(file.format()) || again.points.size() != file.points.size())
        __builtin_trap();
    if (MapReferenceFile::commonGridCode(again.points) != MapReferenceFile::commonGridCode(file.points))
        __builtin_trap();
    const std::string twice = again.format();
    roamtrace::gpsutils::MapReferenceFile third;
    if (!third.parse(twice) || third.format() != twice)
        __builtin_trap();
    return 0;
}
