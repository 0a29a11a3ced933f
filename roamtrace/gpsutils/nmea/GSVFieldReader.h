#pragma once

namespace roamtrace::gpsutils {

// The fast reader of a GSV body's fields: a satellite message is some sixty bytes of short
// digit fields, several per second per constellation, and the most frequent sentence of all.
class GSVFieldReader {
public:
    static constexpr int FIELDS = 19; // messages, number, in view, then four groups of four

    // The integers of b[first..last] (first at least 7 bytes into b) exactly as
    // Converters::parseCSVSentence reads nineteen "I" fields into zero slots, or false when the
    // body is not plain digits and commas and that parser must decide.
    [[nodiscard]] static bool read(const char* b, int first, int last, int (&out)[FIELDS]);
};

} // namespace roamtrace::gpsutils
