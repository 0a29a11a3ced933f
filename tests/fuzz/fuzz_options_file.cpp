// The settings file reader on any bytes: no crash, no undefined behaviour, and what it writes
// back reads again without a warning into the same values and the same text.
#include "roamtrace/gpsutils/settings/OptionsFileReader.h"
#include "roamtrace/gpsutils/settings/OptionsFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace roamtrace::gpsutils;
    OptionsFileReader reader("/home");
    const bool complete = reader.read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (complete != reader.warnings.empty())
        __builtin_trap();
    const std::string written = OptionsFileWriter::text(reader.values, reader.keptLines);
    OptionsFileReader again("/home");
    if (!again.read(written) || again.keptLines != reader.keptLines ||
        OptionsFileWriter::text(again.values, again.keptLines) != written)
        __builtin_trap();
    return 0;
}
