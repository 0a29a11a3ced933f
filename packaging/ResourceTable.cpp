#include "packaging/ResourceTable.h"

#include "packaging/BigEndian.h"

#include <algorithm>

namespace roamtrace::packaging {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Walks the resources after the header; stops early when visit returns true. False when a field
// would pass the end.
template <typename Visit>
bool walk(std::span<const std::uint8_t> bytes, std::uint32_t count, Visit visit)
{
    std::size_t at = 8;
    const std::size_t size = bytes.size();
    const auto text = [&](std::string_view& out) {
        if (size - at < 2)
            return false;
        const std::size_t length = BigEndian::read16(bytes.data() + at);
        at += 2;
        if (size - at < length)
            return false;
        out = std::string_view(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
        return true;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view type;
        std::string_view name;
        if (!text(type) || !text(name) || size - at < 4)
            return false;
        const std::size_t length = BigEndian::read32(bytes.data() + at);
        at += 4;
        if (size - at < length)
            return false;
        if (visit(type, name, bytes.subspan(at, length)))
            return true;
        at += length;
    }
    return true;
}

} // namespace

bool ResourceTable::open(std::span<const std::uint8_t> bytes)
{
    myBytes = {};
    myCount = 0;
    myError.clear();
    if (bytes.size() < 8 || !std::equal(bytes.begin(), bytes.begin() + 4, MAGIC)) {
        myError = "not a resource table";
        return false;
    }
    const std::uint32_t count = BigEndian::read32(bytes.data() + 4);
    if (!walk(bytes, count, [](auto, auto, auto) { return false; })) {
        myError = "resource table truncated";
        return false;
    }
    myBytes = bytes;
    myCount = count;
    return true;
}

std::optional<std::span<const std::uint8_t>> ResourceTable::find(std::string_view type, std::string_view name) const
{
    std::optional<std::span<const std::uint8_t>> found;
    walk(myBytes, myCount, [&](std::string_view t, std::string_view n, std::span<const std::uint8_t> data) {
        if (equalIgnoringCase(t, type) && equalIgnoringCase(n, name)) {
            found = data;
            return true;
        }
        return false;
    });
    return found;
}

} // namespace roamtrace::packaging
