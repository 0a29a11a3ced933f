#include "launcher/EmbeddedResources.h"
#include "launcher/Launcher.h"
#include "launcher/PosixPlatform.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    using namespace roamtrace::launcher;
    // Static: the runtime keeps the module handle and the command line for the whole process.
    static PosixPlatform platform({ EMBEDDED_RESOURCES, EMBEDDED_RESOURCES_SIZE });
    static Launcher launcher(platform);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return launcher.run(arguments);
}
