#pragma once

#include <cstddef>
#include <cstdint>

namespace roamtrace::packaging {

// What the launcher hands to the runtime as its module handle: where the resources embedded in
// the executable lie in memory. It lives in the launcher's static storage, so the runtime may
// keep pointers into it for the whole run.
struct ResourceModule {
    static constexpr std::uint32_t MAGIC = 0x4976754d; // "IvuM": lets the runtime check the handle

    std::uint32_t magic = MAGIC;
    const std::uint8_t* resources = nullptr; // a ResourceTable
    std::size_t resourcesSize = 0;
    const char* executablePath = nullptr; // the launcher's own file, may be null
};

// The runtime's entry routine "IvuMain", exported with C linkage by libivu.so:
//   extern "C" int IvuMain(void* instance, void* previousInstance, char16_t* commandLine,
//                          int showCode, void* module, void* runtimeLibrary);
// instance and module are the launcher's ResourceModule, previousInstance is null, commandLine
// is the NUL-terminated assembled command line (stays valid for the process's life), showCode is
// SHOW_NORMAL and runtimeLibrary the dlopen() handle of the runtime. The result is ignored.
using IvuMainFunction = int (*)(void*, void*, char16_t*, int, void*, void*);
constexpr int SHOW_NORMAL = 1;

} // namespace roamtrace::packaging
