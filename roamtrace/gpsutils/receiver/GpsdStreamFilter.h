#pragma once

#include <cstddef>

namespace roamtrace::gpsutils {

// gpsd's watch stream mixes its JSON reports with the receiver's NMEA lines: keeps the NMEA and
// drops every line that begins with "{", whatever way the stream is cut into reads.
class GpsdStreamFilter {
public:
    // Starts again at a line start.
    void reset()
    {
        inJsonLine = false;
        atLineStart = true;
    }

    // Copies the NMEA bytes of in[0..n) to out (room for n bytes; may be in itself); returns
    // the bytes stored.
    std::size_t filter(const char* in, std::size_t n, char* out)
    {
        std::size_t stored = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = in[i];
            if (atLineStart) {
                inJsonLine = c == '{';
            }
            atLineStart = c == '\n';
            if (!inJsonLine) {
                out[stored++] = c;
            }
        }
        return stored;
    }

private:
    bool inJsonLine = false; // inside a line that began with "{"
    bool atLineStart = true;
};

} // namespace roamtrace::gpsutils
