#pragma once

#include "packaging/ArchiveEntry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::packaging {

// Reads a "Wrp1" archive in place. open() checks the whole offset table and every name field
// against the archive's end first, so that a truncated or damaged archive is refused with a
// reason instead of being read past its end. The bytes must outlive the reader.
class ArchiveReader {
public:
    static constexpr char MAGIC[4] = { 'W', 'r', 'p', '1' };

    // False with error() set when the bytes are not a well-formed archive.
    bool open(std::span<const std::uint8_t> bytes);

    const std::vector<ArchiveEntry>& entries() const { return myEntries; }
    // The entry of that exact name, or null.
    const ArchiveEntry* find(std::string_view name) const;
    const std::string& error() const { return myError; }

private:
    bool fail(std::string reason);

    std::vector<ArchiveEntry> myEntries;
    std::string myError;
};

} // namespace roamtrace::packaging
