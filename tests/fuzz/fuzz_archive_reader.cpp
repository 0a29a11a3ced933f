// Any bytes as an application archive: either a fault in words, or entries whose names and
// data all lie inside the bytes.

#include "packaging/ArchiveReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    roamtrace::packaging::ArchiveReader reader;
    if (!reader.open({ data, size })) {
        if (reader.error().empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const auto inside = [&](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return n == 0 || (b >= data && b + n <= data + size);
    };
    for (const auto& e : reader.entries()) {
        if (!inside(e.name.data(), e.name.size()) || !inside(e.data.data(), e.data.size())) {
            __builtin_trap();
        }
        if (reader.find(e.name) == nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}
