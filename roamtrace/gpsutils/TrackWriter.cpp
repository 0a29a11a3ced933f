/*
 * Writes the head as soon as the file opens, and the tail just before commit, so both belong to
 * the committed output.
 */
#include "roamtrace/gpsutils/TrackWriter.h"

namespace roamtrace::gpsutils {

bool TrackWriter::open(const std::filesystem::path& file)
{
    myError.clear();
    if (!myOut.open(file)) {
        myError = myOut.errorText();
        return false;
    }
    writeHead();
    return true;
}

bool TrackWriter::close()
{
    writeTail();
    if (!myOut.commit()) {
        myError = myOut.errorText();
        return false;
    }
    return true;
}

} // namespace roamtrace::gpsutils
