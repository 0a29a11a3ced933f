// The settings file reader on any bytes: no crash, no undefined behaviour.
#include "roamtrace/gpsutils/OptionsFileReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    roamtrace::gpsutils::OptionsFileReader reader;
    const bool complete = reader.read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (complete != (reader.badLine == 0))
        __builtin_trap();
    return 0;
}
