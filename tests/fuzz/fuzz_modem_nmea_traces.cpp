// ModemManager's NMEA traces, one Location update per NUL-separated part of the input, through
// the filter that drops the kinds repeated unchanged: what it gives is whole CR LF lines, each
// a non-empty line of its update, and an update given twice in a row gives nothing the second
// time.

#include "roamtrace/gpsutils/receiver/ModemNmeaTraces.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using roamtrace::gpsutils::ModemNmeaTraces;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ModemNmeaTraces traces;
    std::string out;
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        const std::string_view update = input.substr(at, end - at);
        at = end + 1;
        out.clear();
        traces.take(update, out);
        for (std::size_t line = 0; line < out.size();) {
            const std::size_t crlf = out.find("\r\n", line);
            if (crlf == std::string::npos || crlf == line) {
                __builtin_trap();
            }
            const std::string_view given(out.data() + line, crlf - line);
            if (given.find('\n') != std::string_view::npos || update.find(given) == std::string_view::npos) {
                __builtin_trap();
            }
            line = crlf + 2;
        }
        out.clear();
        traces.take(update, out);
        if (!out.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
