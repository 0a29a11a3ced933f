#include "launcher/Launcher.h"

#include "packaging/CommandLine.h"

#include <cstring>
#include <string>

namespace roamtrace::launcher {

int Launcher::fail(std::string_view text, std::string_view caption)
{
    myPlatform.showMessage(text, caption);
    return 1;
}

bool Launcher::assembleCommandLine(std::span<const std::uint8_t> resource, std::span<const std::string_view> arguments)
{
    myCommandLine.fill(0);
    std::size_t i = 0;
    for (; i < resource.size() && i < RESOURCE_LIMIT; ++i) {
        const std::uint8_t byte = resource[i];
        if (byte == 0 || byte == '\n' || byte == '\r')
            break;
        myCommandLine[i] = byte; // Latin-1: the byte's value is the code unit
    }
    myCommandLine[i++] = u' ';

    const std::u16string joined = packaging::CommandLine::join(arguments);
    if (joined.size() > COMMAND_LINE_UNITS - 1 - i) {
        myCommandLine.fill(0);
        return false;
    }
    std::copy(joined.begin(), joined.end(), myCommandLine.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

void* Launcher::loadRuntime()
{
    std::string error;
    if (void* library = myPlatform.loadLibrary(RUNTIME_LIBRARY, error))
        return library;
    myLoadErrors = error;

    const std::string keyPath = std::string(REGISTRY_KEY) + std::string(REGISTRY_SUBKEY);
    const std::optional<std::string> value = myPlatform.registryDefaultValue(keyPath);
    if (!value)
        return nullptr;
    myRuntimePath.fill(0);
    std::memcpy(myRuntimePath.data(), value->data(), std::min(value->size(), RUNTIME_PATH_BYTES - 1));
    // The value ends at its first NUL, as a read into a fixed buffer would see it.
    char* path = myRuntimePath.data();
    if (path[0] == '"') {
        path[std::strlen(path) - 1] = '\0'; // the closing quote, or whatever stands there
        ++path;
    }
    // The dynamic loader takes an empty name for the executable itself, which is no runtime.
    if (path[0] == '\0')
        return nullptr;
    error.clear();
    void* library = myPlatform.loadLibrary(path, error);
    if (library == nullptr && !error.empty())
        myLoadErrors += (myLoadErrors.empty() ? "" : "; ") + error;
    return library;
}

int Launcher::run(std::span<const std::string_view> arguments)
{
    const auto resource = myPlatform.findResource(RESOURCE_TYPE, RESOURCE_NAME);
    if (!resource)
        return fail(NO_RESOURCE_TEXT, NO_RESOURCE_CAPTION);
    if (!assembleCommandLine(*resource, arguments))
        return fail(TOO_LONG_TEXT, TOO_LONG_CAPTION);

    void* runtime = loadRuntime();
    if (runtime == nullptr) {
        // The message users know, then why the loader refused (a file present but damaged).
        const std::string text = std::string(NO_RUNTIME_TEXT) + (myLoadErrors.empty() ? "" : "\n" + myLoadErrors);
        return fail(text, NO_RUNTIME_CAPTION);
    }
    const packaging::IvuMainFunction ivuMain = myPlatform.findEntry(runtime, ENTRY_ROUTINE);
    if (ivuMain == nullptr)
        return fail(NO_ENTRY_TEXT, NO_ENTRY_CAPTION);

    void* module = myPlatform.moduleHandle();
    ivuMain(module, nullptr, myCommandLine.data(), packaging::SHOW_NORMAL, module, runtime);
    return 0;
}

} // namespace roamtrace::launcher
