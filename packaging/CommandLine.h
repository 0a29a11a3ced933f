#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::packaging {

// The runtime's command line is one UTF-16 text. Arguments join with single blanks; an argument
// that is empty or holds a blank, tab or double quote is put between double quotes. A backslash
// escapes the next backslash or double quote, so split() gives back exactly what join() took.
class CommandLine {
public:
    static std::u16string join(std::span<const std::string_view> utf8Arguments);
    static std::vector<std::u16string> split(std::u16string_view commandLine);

    // Invalid UTF-8 bytes each become U+FFFD.
    static std::u16string fromUtf8(std::string_view utf8);
    // Unpaired surrogates become U+FFFD.
    static std::string toUtf8(std::u16string_view utf16);
};

} // namespace roamtrace::packaging
