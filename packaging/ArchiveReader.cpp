#include "packaging/ArchiveReader.h"

#include "packaging/BigEndian.h"

#include <algorithm>

namespace roamtrace::packaging {

bool ArchiveReader::fail(std::string reason)
{
    myEntries.clear();
    myError = std::move(reason);
    return false;
}

bool ArchiveReader::open(std::span<const std::uint8_t> bytes)
{
    myEntries.clear();
    myError.clear();
    const std::uint64_t size = bytes.size();
    if (size < 8)
        return fail("archive too short for its header: " + std::to_string(size) + " bytes");
    if (!std::equal(bytes.begin(), bytes.begin() + 4, MAGIC))
        return fail("not an archive: magic is not \"Wrp1\"");
    const std::uint64_t count = BigEndian::read32(bytes.data() + 4);
    const std::uint64_t tableEnd = 8 + 4 * (count + 1);
    if (tableEnd > size)
        return fail("archive truncated: offset table of " + std::to_string(count) + " entries passes its end");
    const auto offsetAt = [&](std::uint64_t i) { return BigEndian::read32(bytes.data() + 8 + 4 * i); };
    const std::uint64_t length = offsetAt(count);
    if (length > size)
        return fail("archive truncated: declares " + std::to_string(length) + " bytes, holds " + std::to_string(size));
    if (length < size)
        return fail("archive damaged: declares " + std::to_string(length) + " bytes, holds " + std::to_string(size));

    myEntries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t begin = offsetAt(i);
        const std::uint64_t end = offsetAt(i + 1);
        const std::string which = "entry " + std::to_string(i);
        // Every entry ends within the archive; only the last offset was checked above.
        if (begin < tableEnd || end < begin || end > length)
            return fail("archive damaged: " + which + " has offsets out of order");
        if (end - begin < 2)
            return fail("archive damaged: " + which + " has no room for its name length");
        const std::uint16_t nameField = BigEndian::read16(bytes.data() + begin);
        if (nameField > end - begin - 2)
            return fail("archive damaged: the name of " + which + " passes the entry's end");
        const auto* name = reinterpret_cast<const char*>(bytes.data() + begin + 2);
        std::size_t nameLength = nameField;
        while (nameLength > 0 && name[nameLength - 1] == '\0')
            --nameLength;
        ArchiveEntry entry;
        entry.name = std::string_view(name, nameLength);
        entry.data = bytes.subspan(begin + 2 + nameField, end - begin - 2 - nameField);
        entry.offset = static_cast<std::uint32_t>(begin);
        entry.nameFieldLength = nameField;
        myEntries.push_back(entry);
    }
    return true;
}

const ArchiveEntry* ArchiveReader::find(std::string_view name) const
{
    for (const ArchiveEntry& entry : myEntries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace roamtrace::packaging
