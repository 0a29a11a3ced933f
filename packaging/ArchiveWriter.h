#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace roamtrace::packaging {

// Builds a "Wrp1" archive: entries in ascending byte order of their names, each entry's data
// aligned to a multiple of 4 from the archive's start by NULs after the name, all integers
// big-endian.
class ArchiveWriter {
public:
    // False with error() set for an empty, non-ASCII or over-long name, a name given twice, or
    // an archive that would pass 4 GiB.
    bool add(const std::string& name, std::vector<std::uint8_t> data);

    std::vector<std::uint8_t> build() const;
    std::size_t size() const { return myEntries.size(); }
    const std::string& error() const { return myError; }

private:
    // std::map on std::string orders by unsigned byte values, as the format requires.
    std::map<std::string, std::vector<std::uint8_t>> myEntries;
    std::uint64_t myDataBytes = 0;
    std::string myError;
};

} // namespace roamtrace::packaging
