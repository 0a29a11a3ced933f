#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <filesystem>
#include <string>

namespace roamtrace::tools {

// A temporary file that stands for standard input or standard output where a program reads or
// writes a named file ("-" on the command line): the readers look at their input more than
// once and from its start, and the writers replace their output as a whole, which a pipe
// allows neither. The file is removed when the object goes.
class StandardStreamFile {
public:
    StandardStreamFile() = default;
    StandardStreamFile(const StandardStreamFile&) = delete;
    StandardStreamFile& operator=(const StandardStreamFile&) = delete;
    ~StandardStreamFile();

    // Each gives a problem whose reason names the file or stream ("cannot read ...: reason").
    // Copies standard input, to its end, into a new temporary file.
    [[nodiscard]] gpsutils::Result<void> takeStandardInput();
    // Makes an empty temporary file for an output.
    [[nodiscard]] gpsutils::Result<void> makeForOutput();
    // Copies the file to standard output.
    [[nodiscard]] gpsutils::Result<void> copyToStandardOutput() const;

    const std::filesystem::path& path() const { return myPath; }

private:
    // A new temporary file open for writing; -1 with error set.
    int create(std::string& error);

    std::filesystem::path myPath;
};

} // namespace roamtrace::tools
