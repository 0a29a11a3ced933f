#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::packaging {

// Reads the resource table that the build embeds in the launcher: typed, named blobs, looked up
// with types and names compared without regard to ASCII case, as the platform's own resources are.
//
// Layout, integers big-endian: "IvuR", the number of resources, then per resource a 2-byte type
// length and the type, a 2-byte name length and the name, a 4-byte data length and the data.
// Standard C++ only, no allocation on lookup: the launcher shares it.
class ResourceTable {
public:
    static constexpr char MAGIC[4] = { 'I', 'v', 'u', 'R' };

    // False with error() set when the bytes are not a complete, well-formed table. The bytes
    // must outlive the table.
    bool open(std::span<const std::uint8_t> bytes);

    // The data of the first resource of that type and name, or nothing.
    std::optional<std::span<const std::uint8_t>> find(std::string_view type, std::string_view name) const;
    std::uint32_t count() const { return myCount; }
    const std::string& error() const { return myError; }

private:
    std::span<const std::uint8_t> myBytes;
    std::uint32_t myCount = 0;
    std::string myError;
};

} // namespace roamtrace::packaging
