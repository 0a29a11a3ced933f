#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/settings/OptionsKey.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "roamtrace/gpsutils/recording/TracerState.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace roamtrace::gpsutils {

// The value of every settings key (OptionsKey::TABLE), each held as the text of its line, so
// that what was read is what is written back. Every key starts at its default; a setter
// refuses a value its key's type does not allow and leaves the key as it was.
class OptionsValues {
public:
    using Id = OptionsKey::Id;

    // The defaults; relative default paths are taken in programDirectory.
    explicit OptionsValues(const std::filesystem::path& programDirectory = {});

    // Sets a key from the value text of its line (before trimming); a problem, with the key
    // left as it was, when the text is not a value of the key's type: its reason says what the
    // key takes ("MinDistance takes ..."); the caller knows the file and line.
    // A text holding a control character (a NUL, a tab inside) resets the key to its default.
    [[nodiscard]] Result<void> setFromLine(Id key, std::string_view value);

    // The value's text, as written after the tag.
    const std::string& text(Id key) const { return myTexts[key]; }
    // Whether a line or a setter gave the key a value (else it holds its default).
    bool isSet(Id key) const { return mySet[key]; }

    // Typed views; each key is read as its type.
    std::string path(Id key) const { return myTexts[key]; }
    int integer(Id key) const;
    std::optional<int> optionalInteger(Id key) const; // absent for an empty text
    double number(Id key) const;
    SerialPortOptions portOptions() const;
    TracerState tracerStatus() const;

    [[nodiscard]] bool setPath(Id key, std::string_view path); // no line breaks
    [[nodiscard]] bool setInteger(Id key, int value);
    [[nodiscard]] bool setNumber(Id key, double value);
    void setPortOptions(const SerialPortOptions& options);
    void setTracerStatus(TracerState status);
    // Back to the default, as if no line had named the key.
    void reset(Id key);

    // The word written for a tracer status, and the status of a word (any case); absent for
    // an unknown word.
    static std::string_view tracerWord(TracerState status);
    [[nodiscard]] static std::optional<TracerState> tracerStatusOf(std::string_view word);

    bool operator==(const OptionsValues&) const = default;

private:
    std::filesystem::path myProgramDirectory;
    std::array<std::string, OptionsKey::COUNT> myTexts;
    std::array<bool, OptionsKey::COUNT> mySet{};
};

} // namespace roamtrace::gpsutils
