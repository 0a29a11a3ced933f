#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roamtrace::gpsutils {

// The NMEA traces of a modem's Location as ModemManager gives them: the latest sentences of each
// kind ($GPGGA, $GPRMC, the lines of a $GPGSV set...), every kind again in every update, so a
// kind the receiver has not sent anew comes back unchanged (ModemManager keeps a trace for 30 s
// at least). Passing those on would repeat an old fix, so only the kinds whose lines differ from
// the last update's are kept. Lines may end in CR LF or LF; empty lines are dropped.
class ModemNmeaTraces {
public:
    // Kinds followed at most: a receiver sends a dozen; the lines of kinds past these in one update
    // are dropped, which keeps junk from costing time that grows with its square.
    static constexpr std::size_t MAX_KINDS = 64;

    // Appends to out the new sentences of one update, in their order, each ended by CR LF.
    void take(std::string_view traces, std::string& out);
    // Forgets the updates taken: the next one is new in every kind (a port opened again).
    void reset() { myLast.clear(); }

private:
    // Each kind seen, with its lines as last given (joined, LF-ended).
    std::vector<std::pair<std::string, std::string>> myLast;
    std::vector<std::pair<std::string, std::string>> myUpdate; // scratch, kept for its capacity
};

} // namespace roamtrace::gpsutils
