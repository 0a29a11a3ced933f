#include "launcher/PosixPlatform.h"

#include "launcher/ElfImageCheck.h"
#include "launcher/TextRegistry.h"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

namespace roamtrace::launcher {

PosixPlatform::PosixPlatform(std::span<const std::uint8_t> embeddedResources)
{
    myTableValid = myTable.open(embeddedResources);
    std::error_code error;
    myExecutablePath = std::filesystem::read_symlink("/proc/self/exe", error).string();
    myModule.resources = embeddedResources.data();
    myModule.resourcesSize = embeddedResources.size();
    myModule.executablePath = myExecutablePath.empty() ? nullptr : myExecutablePath.c_str();
}

void* PosixPlatform::moduleHandle()
{
    return &myModule;
}

std::optional<std::span<const std::uint8_t>> PosixPlatform::findResource(std::string_view type, std::string_view name)
{
    if (!myTableValid)
        return std::nullopt;
    return myTable.find(type, name);
}

void* PosixPlatform::loadLibrary(const char* nameOrPath, std::string& error)
{
    // A plain name is found beside the executable first (its RUNPATH is $ORIGIN).
    std::string file = nameOrPath;
    if (file.find('/') == std::string::npos && !myExecutablePath.empty()) {
        file = (std::filesystem::path(myExecutablePath).parent_path() / file).string();
    }
    if (!ElfImageCheck::isComplete(file, error)) {
        return nullptr;
    }
    void* library = dlopen(nameOrPath, RTLD_NOW);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : std::string(nameOrPath) + ": cannot be loaded";
    }
    return library;
}

packaging::IvuMainFunction PosixPlatform::findEntry(void* library, const char* name)
{
    return reinterpret_cast<packaging::IvuMainFunction>(dlsym(library, name));
}

std::optional<std::string> PosixPlatform::registryDefaultValue(std::string_view keyPath)
{
    return TextRegistry(TextRegistry::defaultFiles()).value(keyPath);
}

void PosixPlatform::showMessage(std::string_view text, std::string_view caption)
{
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
        static_cast<int>(text.size()), text.data());
}

} // namespace roamtrace::launcher
