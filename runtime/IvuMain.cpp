// The runtime library's entry, called by the launcher.
#include "runtime/RuntimeStart.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

// The launcher reports nothing after IvuMain returns, so the runtime ends the process itself with
// the program's status: scripts and desktops see a failed start or a bad option.
extern "C" __attribute__((visibility("default"))) int IvuMain(void* /*instance*/, void* /*previousInstance*/,
    char16_t* commandLine, int /*showCode*/, void* module, void* /*runtimeLibrary*/)
{
    const int status = ivu::RuntimeStart::run(
        commandLine != nullptr ? std::u16string_view(commandLine) : std::u16string_view(), module);
    std::fflush(stdout);
    std::exit(status);
}
