#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace roamtrace::packaging {

// One entry of a "Wrp1" archive as the reader finds it; views into the archive's bytes.
struct ArchiveEntry {
    std::string_view name; // without the trailing NULs of the name field
    std::span<const std::uint8_t> data;
    std::uint32_t offset = 0; // of the entry (its name length), from the archive's start
    std::uint16_t nameFieldLength = 0; // L: name bytes plus the NULs that align the data
};

} // namespace roamtrace::packaging
