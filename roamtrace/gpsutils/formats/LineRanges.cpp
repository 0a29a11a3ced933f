#include "roamtrace/gpsutils/formats/LineRanges.h"

namespace roamtrace::gpsutils {

void LineRanges::add(std::size_t line)
{
    ++myCount;
    if (isCut) {
        return;
    }
    if (!myRanges.empty() && myRanges.back().last + 1 == line) {
        myRanges.back().last = line;
    } else if (myRanges.size() < RANGES_SHOWN) {
        myRanges.reserve(RANGES_SHOWN);
        myRanges.push_back({ line, line });
    } else {
        isCut = true;
    }
}

void LineRanges::clear()
{
    myRanges.clear();
    myCount = 0;
    isCut = false;
}

std::string LineRanges::describe() const
{
    // Two lines in a row are named apart: "4 and 5" reads better than "4 to 5".
    std::vector<std::string> parts;
    for (const Range& r : myRanges) {
        if (r.last >= r.first + 2) {
            parts.push_back(std::to_string(r.first) + " to " + std::to_string(r.last));
        } else {
            for (std::size_t n = r.first; n <= r.last; ++n) {
                parts.push_back(std::to_string(n));
            }
        }
    }
    std::string list;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            list += !isCut && i + 1 == parts.size() ? " and " : ", ";
        }
        list += parts[i];
    }
    if (isCut) {
        return std::to_string(myCount) + " lines (the first " + list + " ...)";
    }
    return (myCount == 1 ? "line " : "lines ") + list;
}

} // namespace roamtrace::gpsutils
