#pragma once

#include "packaging/ResourceModule.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::launcher {

// The operating system as the launcher sees it, so that its edge cases can be driven by a fake.
class Platform {
public:
    virtual ~Platform() = default;

    // The own executable's module handle, a packaging::ResourceModule.
    virtual void* moduleHandle() = 0;
    // A resource of the own executable; types and names compare without regard to case.
    virtual std::optional<std::span<const std::uint8_t>> findResource(std::string_view type, std::string_view name) = 0;
    // A library by plain name (the loader's search) or by path; null, with the loader's reason
    // in error, when it cannot be loaded.
    virtual void* loadLibrary(const char* nameOrPath, std::string& error) = 0;
    // An exported entry routine, or null.
    virtual packaging::IvuMainFunction findEntry(void* library, const char* name) = 0;
    // The default value of a registry key: nothing when the key cannot be opened, an empty text
    // when its value is empty or cannot be read.
    virtual std::optional<std::string> registryDefaultValue(std::string_view keyPath) = 0;
    // A message for the user, with its caption.
    virtual void showMessage(std::string_view text, std::string_view caption) = 0;
};

} // namespace roamtrace::launcher
