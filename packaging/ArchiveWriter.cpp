#include "packaging/ArchiveWriter.h"

#include "packaging/ArchiveReader.h"
#include "packaging/BigEndian.h"

#include <algorithm>
#include <limits>

namespace roamtrace::packaging {

bool ArchiveWriter::add(const std::string& name, std::vector<std::uint8_t> data)
{
    myError.clear();
    if (name.empty() || name.size() > std::numeric_limits<std::uint16_t>::max() - 3) {
        myError = "archive entry name must hold 1 to 65532 bytes";
        return false;
    }
    for (char c : name) {
        if (c < 0x20 || c > 0x7e) {
            myError = "archive entry name is not printable ASCII: " + name;
            return false;
        }
    }
    if (myEntries.contains(name)) {
        myError = "archive entry given twice: " + name;
        return false;
    }
    // Header, table slot, name field and data, with room for the padding.
    const std::uint64_t grown = myDataBytes + 4 + 2 + name.size() + 3 + data.size();
    if (8 + 4 + 4 * myEntries.size() + grown > std::numeric_limits<std::uint32_t>::max()) {
        myError = "archive would pass 4 GiB with " + name;
        return false;
    }
    myDataBytes = grown;
    myEntries.emplace(name, std::move(data));
    return true;
}

std::vector<std::uint8_t> ArchiveWriter::build() const
{
    const auto count = static_cast<std::uint32_t>(myEntries.size());
    std::vector<std::uint8_t> out(8 + 4 * (std::size_t{ count } + 1), 0);
    std::vector<std::uint32_t> offsets;
    offsets.reserve(count + 1);
    for (const auto& [name, data] : myEntries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        const std::size_t nameEnd = out.size() + 2 + name.size();
        const std::size_t padding = (4 - nameEnd % 4) % 4;
        BigEndian::append16(out, static_cast<std::uint16_t>(name.size() + padding));
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), padding, 0);
        out.insert(out.end(), data.begin(), data.end());
    }
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    std::copy(std::begin(ArchiveReader::MAGIC), std::end(ArchiveReader::MAGIC), out.begin());
    BigEndian::put32(out.data() + 4, count);
    for (std::size_t i = 0; i < offsets.size(); ++i)
        BigEndian::put32(out.data() + 8 + 4 * i, offsets[i]);
    return out;
}

} // namespace roamtrace::packaging
