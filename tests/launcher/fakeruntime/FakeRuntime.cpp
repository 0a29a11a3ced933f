// A stand-in runtime for the launcher's tests: reports what IvuMain received.
#include "packaging/ApplicationResources.h"
#include "packaging/CommandLine.h"

#include <cstdio>
#include <string>

extern "C" __attribute__((visibility("default"))) int IvuMain(
    void* instance, void* previousInstance, char16_t* commandLine, int showCode, void* module, void* runtimeLibrary)
{
    using namespace roamtrace::packaging;
    const std::string line = CommandLine::toUtf8(commandLine);
    std::printf("command line: [%s]\n", line.c_str());
    std::printf("instance is module: %d, previous: %d, show: %d, runtime: %d\n", instance == module,
        previousInstance == nullptr ? 0 : 1, showCode, runtimeLibrary != nullptr);
    ApplicationResources resources;
    if (resources.openModule(module, "RoamTraceV2.ivu"))
        std::printf("archive entries: %zu\n", resources.archive().entries().size());
    else
        std::printf("archive: %s\n", resources.error().c_str());
    return 42;
}
