#pragma once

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

    // Copies standard input, to its end, into a new temporary file. False with error set.
    [[nodiscard]] bool takeStandardInput(std::string& error);
    // Makes an empty temporary file for an output. False with error set.
    [[nodiscard]] bool makeForOutput(std::string& error);
    // Copies the file to standard output. False with error set.
    [[nodiscard]] bool copyToStandardOutput(std::string& error) const;

    const std::filesystem::path& path() const { return myPath; }

private:
    // A new temporary file open for writing; -1 with error set.
    int create(std::string& error);

    std::filesystem::path myPath;
};

} // namespace roamtrace::tools
