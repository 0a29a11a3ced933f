#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"

#include <charconv>

namespace roamtrace::gpsutils {

std::string SerialPortOptions::toString() const
{
    return "{name=" + name + ",rate=" + (rate == RATE_AUTO ? std::string("auto") : std::to_string(rate)) +
        ",bits=" + std::to_string(bits) + ",parity=" + std::to_string(parity) + ",stop=" + std::to_string(stop) + "}";
}

namespace {

// The decimal integer after key (searched from pos) up to the terminator; pos moves past the value.
[[nodiscard]] bool readInt(std::string_view text, std::string_view key, char terminator, std::size_t& pos, int& out)
{
    const std::size_t k = text.find(key, pos);
    if (k == std::string_view::npos) {
        return false;
    }
    const std::size_t start = k + key.size();
    const std::size_t end = text.find(terminator, start);
    if (end == std::string_view::npos || end == start) {
        return false;
    }
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    if (*first < '0' || *first > '9') {
        return false; // no sign, no blank
    }
    const auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || ptr != last) {
        return false;
    }
    pos = end;
    return true;
}

} // namespace

std::optional<SerialPortOptions> SerialPortOptions::fromString(std::string_view text)
{
    constexpr std::string_view nameKey = "{name=";
    const std::size_t k = text.find(nameKey);
    if (k == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t nameStart = k + nameKey.size();
    std::size_t pos = text.find(',', nameStart);
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    SerialPortOptions o;
    o.name = std::string(text.substr(nameStart, pos - nameStart));
    constexpr std::string_view autoRate = "rate=auto,";
    if (const std::size_t r = text.find("rate=", pos);
        r != std::string_view::npos && text.substr(r, autoRate.size()) == autoRate) {
        o.rate = RATE_AUTO;
        pos = r + autoRate.size() - 1;
    } else if (!readInt(text, "rate=", ',', pos, o.rate)) {
        return std::nullopt;
    }
    if (!readInt(text, "bits=", ',', pos, o.bits) || !readInt(text, "parity=", ',', pos, o.parity) ||
        !readInt(text, "stop=", '}', pos, o.stop)) {
        return std::nullopt;
    }
    return o;
}

} // namespace roamtrace::gpsutils
