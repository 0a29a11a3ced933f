#include "packaging/ApplicationResources.h"

#include "packaging/ApplicationPackage.h"
#include "packaging/ResourceModule.h"

#include <fstream>
#include <iterator>

namespace roamtrace::packaging {

bool ApplicationResources::fail(std::string reason)
{
    myError = std::move(reason);
    return false;
}

bool ApplicationResources::openModule(const void* moduleHandle, std::string_view archiveFileName)
{
    myHasTable = false;
    myError.clear();
    const auto* module = static_cast<const ResourceModule*>(moduleHandle);
    if (module == nullptr || module->magic != ResourceModule::MAGIC)
        return fail("not a RoamTrace module handle");
    if (!myTable.open({ module->resources, module->resourcesSize }))
        return fail("executable resources: " + myTable.error());
    myHasTable = true;

    const std::size_t slash = archiveFileName.find_last_of("/\\");
    std::string_view stem = slash == std::string_view::npos ? archiveFileName : archiveFileName.substr(slash + 1);
    stem = stem.substr(0, stem.rfind('.'));
    const auto data = myTable.find(ApplicationPackage::ARCHIVE_TYPE, stem);
    if (!data)
        return fail("no archive resource " + std::string(stem));
    if (!myArchive.open(*data))
        return fail(std::string(stem) + ": " + myArchive.error());
    return true;
}

bool ApplicationResources::openFile(const std::string& archivePath)
{
    myHasTable = false;
    myError.clear();
    std::ifstream in(archivePath, std::ios::binary);
    if (!in)
        return fail(archivePath + ": cannot open");
    myFileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail(archivePath + ": cannot read");
    if (!myArchive.open(myFileBytes))
        return fail(archivePath + ": " + myArchive.error());
    return true;
}

std::optional<std::span<const std::uint8_t>> ApplicationResources::entry(std::string_view name) const
{
    const ArchiveEntry* found = myArchive.find(name);
    if (found == nullptr)
        return std::nullopt;
    return found->data;
}

std::optional<std::span<const std::uint8_t>> ApplicationResources::resource(
    std::string_view type, std::string_view name) const
{
    if (!myHasTable)
        return std::nullopt;
    return myTable.find(type, name);
}

} // namespace roamtrace::packaging
