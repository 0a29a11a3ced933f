#include "roamtrace/gpsutils/receiver/ModemNmeaTraces.h"

#include <algorithm>

namespace roamtrace::gpsutils {

namespace {

// The kind of a sentence: its address field ("$GPGSV"), up to the first comma or checksum.
std::string_view kindOf(std::string_view line)
{
    return line.substr(0, std::min(line.find(','), line.find('*')));
}

// The next line of text from at (advanced past it), without its CR LF or LF.
std::string_view nextLine(std::string_view text, std::size_t& at)
{
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

template <typename Pairs>
auto findKind(Pairs& pairs, std::string_view kind)
{
    return std::find_if(pairs.begin(), pairs.end(), [kind](const auto& p) { return p.first == kind; });
}

} // namespace

void ModemNmeaTraces::take(std::string_view traces, std::string& out)
{
    for (auto& [kind, lines] : myUpdate) {
        kind.clear();
        lines.clear();
    }
    std::size_t used = 0;
    for (std::size_t at = 0; at < traces.size();) {
        const std::string_view line = nextLine(traces, at);
        if (line.empty()) {
            continue;
        }
        const std::string_view kind = kindOf(line);
        auto it = std::find_if(myUpdate.begin(), myUpdate.begin() + static_cast<std::ptrdiff_t>(used),
            [kind](const auto& p) { return p.first == kind; });
        if (it == myUpdate.begin() + static_cast<std::ptrdiff_t>(used)) {
            if (used == MAX_KINDS) {
                continue;
            }
            if (used == myUpdate.size()) {
                myUpdate.emplace_back();
            }
            it = myUpdate.begin() + static_cast<std::ptrdiff_t>(used++);
            it->first.assign(kind);
        }
        it->second.append(line).push_back('\n');
    }
    // The kinds that changed, then their lines in the order the update holds them.
    for (std::size_t i = 0; i < used; ++i) {
        auto& [kind, lines] = myUpdate[i];
        auto last = findKind(myLast, kind);
        if (last == myLast.end()) {
            if (myLast.size() == MAX_KINDS) {
                myLast.erase(myLast.begin()); // the kind seen longest ago
            }
            myLast.emplace_back(kind, std::string());
            last = myLast.end() - 1;
        } else if (last->second == lines) {
            lines.clear(); // unchanged: not given again
            continue;
        }
        last->second = lines;
    }
    for (std::size_t at = 0; at < traces.size();) {
        const std::string_view line = nextLine(traces, at);
        if (line.empty()) {
            continue;
        }
        const auto it = std::find_if(myUpdate.begin(), myUpdate.begin() + static_cast<std::ptrdiff_t>(used),
            [kind = kindOf(line)](const auto& p) { return p.first == kind; });
        if (it != myUpdate.begin() + static_cast<std::ptrdiff_t>(used) && !it->second.empty()) {
            out.append(line).append("\r\n");
        }
    }
}

} // namespace roamtrace::gpsutils
