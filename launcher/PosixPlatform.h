#pragma once

#include "launcher/Platform.h"
#include "packaging/ResourceModule.h"
#include "packaging/ResourceTable.h"

namespace roamtrace::launcher {

// The launcher's platform on Linux: resources from the table linked into the executable, the
// dynamic loader, the text registry and standard error.
class PosixPlatform : public Platform {
public:
    explicit PosixPlatform(std::span<const std::uint8_t> embeddedResources);

    void* moduleHandle() override;
    std::optional<std::span<const std::uint8_t>> findResource(std::string_view type, std::string_view name) override;
    // A damaged copy is refused before the loader maps it (see ElfImageCheck).
    void* loadLibrary(const char* nameOrPath, std::string& error) override;
    packaging::IvuMainFunction findEntry(void* library, const char* name) override;
    std::optional<std::string> registryDefaultValue(std::string_view keyPath) override;
    void showMessage(std::string_view text, std::string_view caption) override;

private:
    packaging::ResourceModule myModule;
    packaging::ResourceTable myTable;
    bool myTableValid = false;
    std::string myExecutablePath;
};

} // namespace roamtrace::launcher
