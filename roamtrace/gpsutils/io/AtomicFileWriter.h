#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::gpsutils {

// Writes a file safely: the bytes go to a temporary file beside the target, which replaces
// the target (rename) only once every byte is written and synced. Until commit() succeeds
// the target is left as it was; a writer dropped without commit removes its temporary file.
// A target that is a symbolic link keeps it: the file it points to is replaced. The new file
// keeps the permission bits of the file it replaces.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // A problem's reason names the file ("Cannot create FILE: reason").
    [[nodiscard]] Result<void> open(const std::filesystem::path& target);
    // Buffered; false once any write has failed, which commit() then reports.
    [[nodiscard]] bool write(std::string_view bytes);
    // Flushes, syncs, closes and renames over the target; a problem on any failure so far.
    [[nodiscard]] Result<void> commit();

private:
    [[nodiscard]] bool openFile(const std::filesystem::path& target);
    [[nodiscard]] bool commitFile();
    Result<void> outcome(bool ok) const;
    [[nodiscard]] bool flush();
    // Gives the temporary file the permissions of the file it will replace; false when reported.
    [[nodiscard]] bool keepPermissions();
    bool failWith(const char* what, const std::filesystem::path& file);
    void discard();

    std::filesystem::path myTarget; // as named, for messages
    std::filesystem::path myReplaced; // the target with its symbolic links followed
    std::filesystem::path myTemp;
    int myFd = -1;
    bool myFailed = false;
    std::vector<char> myBuffer;
    std::string myError;
};

} // namespace roamtrace::gpsutils
