#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace roamtrace::gpsutils {

// Line numbers of a file (1-based, added in increasing order), for a message that names them:
// how many, and the first few runs of consecutive lines ("lines 1 to 100 and 205"). Memory
// stays bounded however many lines are added; adding one costs no allocation after the first.
class LineRanges {
public:
    static constexpr std::size_t RANGES_SHOWN = 5;

    void add(std::size_t line);
    void clear();
    std::size_t count() const { return myCount; }
    bool empty() const { return myCount == 0; }

    // "line 4", "lines 4, 9 and 12", "lines 1 to 100 and 205", or with more runs than are kept
    // "130 lines (the first 1 to 100, 205, 300 to 310, 400, 402 ...)".
    std::string describe() const;

private:
    struct Range {
        std::size_t first;
        std::size_t last;
    };
    std::vector<Range> myRanges; // the first RANGES_SHOWN runs
    std::size_t myCount = 0;
    bool isCut = false; // runs after the kept ones were counted only
};

} // namespace roamtrace::gpsutils
