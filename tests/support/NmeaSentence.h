#pragma once

#include <cstdio>
#include <string>

namespace roamtrace::testing {

// A sentence with its checksum computed and CR LF after it, for cases that real logs do not cover.
inline std::string nmea(const std::string& body)
{
    unsigned sum = 0;
    for (const char c : body) {
        sum ^= static_cast<unsigned char>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

} // namespace roamtrace::testing
