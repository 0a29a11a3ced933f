#pragma once

#include "launcher/Platform.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace roamtrace::launcher {

// Assembles the runtime's command line from the "CommandLine"/"Text" resource and the process's
// arguments, loads the runtime library and calls its "IvuMain". The command line stays in this
// object, which main() keeps in static storage, because the runtime may hold on to it.
class Launcher {
public:
    static constexpr std::size_t COMMAND_LINE_UNITS = 1024; // terminating NUL included
    static constexpr std::size_t RESOURCE_LIMIT = 255;
    static constexpr std::size_t RUNTIME_PATH_BYTES = 256; // terminating NUL included

    // "Ivu.dll" of the platform that the launcher was first written for; the messages keep the
    // name users know.
    static constexpr const char* RUNTIME_LIBRARY = "libivu.so";
    static constexpr std::string_view REGISTRY_KEY = "IvuFile10";
    static constexpr std::string_view REGISTRY_SUBKEY = "\\DLL";
    static constexpr std::string_view RESOURCE_NAME = "CommandLine";
    static constexpr std::string_view RESOURCE_TYPE = "Text";
    static constexpr const char* ENTRY_ROUTINE = "IvuMain";

    static constexpr std::string_view NO_RESOURCE_TEXT = "Could not find CommandLine/Text resource.";
    static constexpr std::string_view NO_RESOURCE_CAPTION = "Error loading resource";
    static constexpr std::string_view NO_RUNTIME_TEXT = "Could not find DLL: Ivu.DLL";
    static constexpr std::string_view NO_RUNTIME_CAPTION = "Error Loading DLL";
    static constexpr std::string_view NO_ENTRY_TEXT = "Could not find DLL entry routine \"IvuMain\"";
    static constexpr std::string_view NO_ENTRY_CAPTION = "Error Starting DLL";
    static constexpr std::string_view TOO_LONG_TEXT = "Command line too long: at most 1023 characters.";
    static constexpr std::string_view TOO_LONG_CAPTION = "Error Starting DLL";

    explicit Launcher(Platform& platform) : myPlatform(platform) { }

    // Runs the whole start with the process's arguments (program name excluded). 0 once
    // IvuMain has returned, 1 after a failure that was shown to the user.
    int run(std::span<const std::string_view> arguments);

    // The assembled command line, NUL-terminated.
    const char16_t* commandLine() const { return myCommandLine.data(); }

private:
    bool assembleCommandLine(std::span<const std::uint8_t> resource, std::span<const std::string_view> arguments);
    // The runtime, or null with the loader's reasons in myLoadErrors.
    void* loadRuntime();
    int fail(std::string_view text, std::string_view caption);

    Platform& myPlatform;
    std::array<char16_t, COMMAND_LINE_UNITS> myCommandLine{};
    std::array<char, RUNTIME_PATH_BYTES> myRuntimePath{};
    std::string myLoadErrors;
};

} // namespace roamtrace::launcher
