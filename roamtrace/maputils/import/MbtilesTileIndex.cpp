#include "roamtrace/maputils/import/MbtilesTileIndex.h"

#include <algorithm>

namespace roamtrace::maputils {

bool MbtilesTileIndex::looksLikeImage(const unsigned char* d, int n)
{
    if (!d || n < 4) {
        return false;
    }
    return (d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G') ||
        (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) || (d[0] == 'G' && d[1] == 'I' && d[2] == 'F') ||
        (n >= 12 && d[0] == 'R' && d[1] == 'I' && d[2] == 'F' && d[3] == 'F' && d[8] == 'W' && d[9] == 'E' &&
            d[10] == 'B' && d[11] == 'P');
}

bool MbtilesTileIndex::add(
    std::int64_t zoom, std::int64_t column, std::int64_t row, const unsigned char* head, int headBytes)
{
    // The zoom is checked as the 64-bit number it is stored as: cut to 32 bits, 2^32 + 5 would
    // pass as 5.
    const bool inLevel = zoom >= 0 && zoom <= MAXZOOM && column >= 0 && row >= 0 &&
        column < (std::int64_t{ 1 } << zoom) && row < (std::int64_t{ 1 } << zoom);
    if (!inLevel || !looksLikeImage(head, headBytes)) {
        ++myCorrupt;
        if (myNamed.size() < MAXNAMED) {
            myNamed.push_back(std::to_string(zoom) + "/" + std::to_string(column) + "/" + std::to_string(row));
        }
        return false;
    }
    const int z = static_cast<int>(zoom);
    auto at = std::lower_bound(
        myLevels.begin(), myLevels.end(), z, [](const Level& l, int wanted) { return l.zoom < wanted; });
    if (at == myLevels.end() || at->zoom != z) {
        at = myLevels.insert(at, Level{ z, row, row });
    }
    at->minRow = std::min(at->minRow, row);
    at->maxRow = std::max(at->maxRow, row);
    return true;
}

std::string MbtilesTileIndex::describeCorrupt() const
{
    std::string text;
    for (const std::string& name : myNamed) {
        text += (text.empty() ? "" : ", ") + name;
    }
    if (static_cast<std::size_t>(myCorrupt) > myNamed.size()) {
        text += ", ...";
    }
    return text;
}

} // namespace roamtrace::maputils
