#include "roamtrace/gpsutils/io/Problem.h"

namespace roamtrace::gpsutils {

std::string Problem::text() const
{
    std::string text;
    if (!myFile.empty())
        text = myFile + ": ";
    if (myLine > 0)
        text += "line " + std::to_string(myLine) + ": ";
    return text + myReason;
}

} // namespace roamtrace::gpsutils
