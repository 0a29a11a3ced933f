#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace roamtrace::packaging {

// Writes the table that ResourceTable reads, resources in the order they were added.
class ResourceTableWriter {
public:
    // False with error() set for an empty, non-ASCII or over-long type or name, or data past 4 GiB.
    bool add(const std::string& type, const std::string& name, std::vector<std::uint8_t> data);
    std::vector<std::uint8_t> build() const;
    const std::string& error() const { return myError; }

private:
    struct Resource {
        std::string type;
        std::string name;
        std::vector<std::uint8_t> data;
    };
    std::vector<Resource> myResources;
    std::string myError;
};

} // namespace roamtrace::packaging
