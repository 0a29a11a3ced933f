// parseCSVSentence on any bytes: the first byte picks the field code, the rest is the input.
#include "roamtrace/gpsutils/io/Converters.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::Converters;
    static constexpr std::string_view kCodes[] = {
        "VVVCCCVVIVVVVVVVVI",
        "VVVCCCVV",
        "VIC",
        "CCCCCCCCCCCCCCCC",
        "IIIIIIII",
        "VVVVVVVVVVVVVVVVVVVVVVVVVVVV",
        "VXIZC",
    };
    if (size == 0) {
        return 0;
    }
    const std::string_view code = kCodes[data[0] % std::size(kCodes)];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    double values[13] = {};
    int integers[4] = {};
    char chars[5] = {};
    Converters::parseCSVSentence(code, bytes, 0, static_cast<int>(bytes.size()) - 1, values, integers, chars);
    // Out-of-range first and last as well.
    Converters::parseCSVSentence(
        code, bytes, static_cast<int>(data[0]) - 128, static_cast<int>(bytes.size()) + 3, values, integers, chars);
    char out[32];
    Converters::writeDblInBuffer(out, 0, 10, 3, values[0]);
    Converters::writeIntInBuffer(out, 0, 5, integers[0]);
    return 0;
}
