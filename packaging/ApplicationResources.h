#pragma once

#include "packaging/ArchiveReader.h"
#include "packaging/ResourceTable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::packaging {

// The runtime's view of the application: the executable's resource table and the archive in it,
// or an archive file on disk when the application runs without the launcher.
class ApplicationResources {
public:
    // moduleHandle is the ResourceModule the launcher passed to IvuMain. The archive is the
    // "IVUFILE" resource named by the stem of archiveFileName ("RoamTraceV2.ivu" gives
    // "ROAMTRACEV2"). False with error() set when something is missing or malformed.
    bool openModule(const void* moduleHandle, std::string_view archiveFileName);
    bool openFile(const std::string& archivePath);

    const ArchiveReader& archive() const { return myArchive; }
    // An archive entry's data ("res/record.png"), or nothing.
    std::optional<std::span<const std::uint8_t>> entry(std::string_view name) const;
    // A resource of the executable, or nothing (always nothing after openFile).
    std::optional<std::span<const std::uint8_t>> resource(std::string_view type, std::string_view name) const;
    const std::string& error() const { return myError; }

private:
    bool fail(std::string reason);

    ResourceTable myTable;
    bool myHasTable = false;
    std::vector<std::uint8_t> myFileBytes;
    ArchiveReader myArchive;
    std::string myError;
};

} // namespace roamtrace::packaging
