/*
 * Keeps each setting as the text of its line and converts it to a number, port options or tracer
 * status when asked. The setters for paths, numbers, port options and the tracer status turn their
 * argument into text and pass it to setFromLine(), so a value from the program meets the same
 * check() as one from the file. reset() loads the table's default and clears the set flag, which
 * the writer consults for some keys. Both arrays are indexed by key and change together.
 */
#include "roamtrace/gpsutils/settings/OptionsValues.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/gpsutils/io/NumberField.h"
#include "roamtrace/gpsutils/recording/PositionTracer.h"

#include <algorithm>
#include <cmath>

namespace roamtrace::gpsutils {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, empty when that is all blanks.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole text as a number of the settings file (NumberField); absent otherwise.
// A key that is not trimmed takes no blanks around its number.
bool hasBlankEdge(std::string_view text)
{
    // Looking for spaces is enough: check() has refused tabs and other control characters before a
    // number is parsed.
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

[[nodiscard]] std::optional<int> parseInteger(
    std::string_view text, double min = -2147483648.0, double max = 2147483647.0)
{
    if (hasBlankEdge(text))
        return std::nullopt;
    // A key without limits has infinite bounds, which cannot be cast to an integer type, so they
    // are first cut to the range of int. That also makes the cast of the result lossless.
    const auto v = NumberField::integer(text, static_cast<long long>(std::max(min, -2147483648.0)),
        static_cast<long long>(std::min(max, 2147483647.0)));
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

[[nodiscard]] std::optional<double> parseDecimal(
    std::string_view text, double min = -OptionsKey::NOLIMIT, double max = OptionsKey::NOLIMIT)
{
    if (hasBlankEdge(text))
        return std::nullopt;
    return NumberField::decimal(text, min, max);
}

// A byte below a blank or DEL: never part of a value (a NUL would cut a path short).
bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
        // character without this cast.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Words the range for a refusal: "Last=" gives " from 0 to 4" and "MinDistance=", which has no
// upper limit, " of 0 or more".
std::string limits(const OptionsKey& k)
{
    std::string text;
    if (k.min != -OptionsKey::NOLIMIT && k.max != OptionsKey::NOLIMIT)
        text = " from " + std::to_string(static_cast<long long>(k.min)) + " to " +
            std::to_string(static_cast<long long>(k.max));
    else if (k.min != -OptionsKey::NOLIMIT)
        text = " of " + std::to_string(static_cast<long long>(k.min)) + " or more";
    return text;
}

// Why a value text is not one of the key's type; empty when it is.
std::string check(const OptionsKey& k, std::string_view value)
{
    if (hasControlCharacter(value))
        return "text without control characters";
    switch (k.type) {
    case OptionsKey::Type::Path:
        return "";
    case OptionsKey::Type::Integer:
        return parseInteger(value, k.min, k.max) ? "" : "a whole number" + limits(k);
    case OptionsKey::Type::Number:
        return parseDecimal(value, k.min, k.max) ? "" : "a decimal number" + limits(k);
    case OptionsKey::Type::PortOptions:
        return SerialPortOptions::fromString(value) ? ""
                                                    : "port options {name=...,rate=...,bits=...,parity=...,stop=...}";
    case OptionsKey::Type::TracerWord:
        return OptionsValues::tracerStatusOf(value) ? "" : "RECORDING, HOLD, PAUSED or OFF";
    }
    return "";
}

} // namespace

OptionsValues::OptionsValues(const std::filesystem::path& programDirectory) : myProgramDirectory(programDirectory)
{
    for (std::size_t k = 0; k < OptionsKey::COUNT; ++k)
        reset(static_cast<Id>(k));
}

void OptionsValues::reset(Id key)
{
    const OptionsKey& k = OptionsKey::TABLE[key];
    std::string text(k.defaultText);
    if (k.type == OptionsKey::Type::Path && !text.empty() && !myProgramDirectory.empty())
        text = (myProgramDirectory / text).string();
    myTexts[key] = std::move(text);
    mySet[key] = false;
}

Result<void> OptionsValues::setFromLine(Id key, std::string_view value)
{
    const OptionsKey& k = OptionsKey::TABLE[key];
    // Trimming comes before the check, so a carriage return at the end of a trimmed key's value is
    // dropped. For a key that is not trimmed, such as "UnitsIndex=", it counts as a control
    // character and resets the key.
    if (k.trimmed)
        value = trimmed(value);
    const std::string expected = check(k, value);
    if (!expected.empty()) {
        // Control characters are no typo to keep the old value for: the default stands.
        if (hasControlCharacter(value))
            reset(key);
        // The tag loses its "=" here, giving for example "MinDistance takes a decimal number of 0
        // or more".
        return Problem(std::string(k.tag.substr(0, k.tag.size() - 1)) + " takes " + expected);
    }
    // Stores the word in its one written form, so "hold" becomes "HOLD". check() has already
    // accepted it, so the optional holds a status.
    if (k.type == OptionsKey::Type::TracerWord)
        value = tracerWord(*tracerStatusOf(value));
    myTexts[key] = std::string(value);
    mySet[key] = true;
    return {};
}

int OptionsValues::integer(Id key) const
{
    // A result of -1 can be a stored -1 or a text that is no integer; optionalInteger() tells them
    // apart.
    return optionalInteger(key).value_or(-1);
}

std::optional<int> OptionsValues::optionalInteger(Id key) const
{
    // The key's own limits are not needed again, since setFromLine() applied them before storing
    // the text.
    return parseInteger(myTexts[key]);
}

double OptionsValues::number(Id key) const
{
    return parseDecimal(myTexts[key]).value_or(0.0);
}

SerialPortOptions OptionsValues::portOptions() const
{
    return SerialPortOptions::fromString(myTexts[Id::GPS]).value_or(SerialPortOptions::defaults());
}

TracerState OptionsValues::tracerStatus() const
{
    return tracerStatusOf(myTexts[Id::TRACERSTATUS]).value_or(PositionTracer::STATUS_OFF);
}

bool OptionsValues::setPath(Id key, std::string_view path)
{
    return setFromLine(key, path).ok();
}

bool OptionsValues::setInteger(Id key, int value)
{
    // The key's limits apply to the program's values too: 4 is accepted for "Last=", 5 is refused
    // and the old value stays.
    return setFromLine(key, std::to_string(value)).ok();
}

bool OptionsValues::setNumber(Id key, double value)
{
    return setFromLine(key, Converters::doubleToString(value)).ok();
}

void OptionsValues::setPortOptions(const SerialPortOptions& options)
{
    if (!setFromLine(Id::GPS, options.toString()))
        reset(Id::GPS); // a name that cannot be read back (it holds a ",") is not kept
}

void OptionsValues::setTracerStatus(TracerState status)
{
    // tracerWord gives one of the words the key takes: never refused.
    static_cast<void>(setFromLine(Id::TRACERSTATUS, tracerWord(status)));
}

std::string_view OptionsValues::tracerWord(TracerState status)
{
    switch (status) {
    case PositionTracer::STATUS_RECORDING:
        return "RECORDING";
    case PositionTracer::STATUS_HOLD:
        return "HOLD";
    case PositionTracer::STATUS_PAUSED:
        return "PAUSED";
    default:
        return "OFF";
    }
}

std::optional<TracerState> OptionsValues::tracerStatusOf(std::string_view word)
{
    static constexpr std::pair<std::string_view, TracerState> words[] = {
        { "HOLD", PositionTracer::STATUS_HOLD },
        { "OFF", PositionTracer::STATUS_OFF },
        { "PAUSED", PositionTracer::STATUS_PAUSED },
        { "RECORDING", PositionTracer::STATUS_RECORDING },
    };
    for (const auto& [w, status] : words) {
        // Equal lengths keep word[i] in range below and stop "OFFLINE" from matching "OFF".
        if (w.size() != word.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < w.size() && same; ++i) {
            const char c = word[i];
            // Folds ASCII letters only, whatever the locale, so the words in the table must be in
            // upper case.
            same = (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) == w[i];
        }
        if (same)
            return status;
    }
    return std::nullopt;
}

} // namespace roamtrace::gpsutils
