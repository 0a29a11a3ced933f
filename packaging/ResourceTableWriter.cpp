#include "packaging/ResourceTableWriter.h"

#include "packaging/BigEndian.h"
#include "packaging/ResourceTable.h"

#include <limits>

namespace roamtrace::packaging {

namespace {

bool validLabel(const std::string& label)
{
    if (label.empty() || label.size() > std::numeric_limits<std::uint16_t>::max())
        return false;
    for (char c : label) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

bool ResourceTableWriter::add(const std::string& type, const std::string& name, std::vector<std::uint8_t> data)
{
    myError.clear();
    if (!validLabel(type) || !validLabel(name)) {
        myError = "resource type and name must be printable ASCII: " + type + "/" + name;
        return false;
    }
    if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
        myError = "resource too large: " + type + "/" + name;
        return false;
    }
    myResources.push_back({ type, name, std::move(data) });
    return true;
}

std::vector<std::uint8_t> ResourceTableWriter::build() const
{
    std::vector<std::uint8_t> out(std::begin(ResourceTable::MAGIC), std::end(ResourceTable::MAGIC));
    BigEndian::append32(out, static_cast<std::uint32_t>(myResources.size()));
    for (const Resource& r : myResources) {
        BigEndian::append16(out, static_cast<std::uint16_t>(r.type.size()));
        out.insert(out.end(), r.type.begin(), r.type.end());
        BigEndian::append16(out, static_cast<std::uint16_t>(r.name.size()));
        out.insert(out.end(), r.name.begin(), r.name.end());
        BigEndian::append32(out, static_cast<std::uint32_t>(r.data.size()));
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    return out;
}

} // namespace roamtrace::packaging
