#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::tools {

// The command line of a tool: declared options, then positional arguments.
//
// An option has a long name ("--log") and may have a one-letter alias ("-o"). A flag takes no
// value ("--fast"; "--fast=1" is refused); a value option takes one, as "--log FILE" or
// "--log=FILE" (the alias as "-o FILE"). The value is the next argument unless that looks like an
// option itself (so "--log --fast" is a missing value), which a value such as "--x" then gives
// with "=". An argument that looks like an option starts with "-" and is neither "-" alone
// (standard input or output, a positional or a value) nor a negative number ("-3", "-.5":
// positionals or values). "--" ends the options: all after it are positional. Options and
// positionals may come in any order.
//
// "--help", "-h" and "--version" are known to every parser: the first of them before "--" ends
// the parse with its request, whatever else is wrong on the line, as a user asking for help
// wants the help. Otherwise each option is handled as it comes, in command-line order, and the
// first problem (an unknown option, a missing value, a value for a flag, a value a handler
// refuses) ends the parse with a message in words, without the program's name.
class OptionParser {
public:
    enum class Outcome { Parsed, Help, Version };

    OptionParser();

    // What is wrong with a value, in words ("--baud takes 4800, ..."); empty when it is taken.
    using ValueHandler = std::function<std::string(const std::string& value)>;

    // name is the long spelling with its dashes ("--fast"); alias a letter, or 0 for none. A
    // name or alias declared twice, or one that is no option, is a program error
    // (std::invalid_argument).
    void addFlag(std::string name, char alias, std::function<void()> onGiven);
    void addFlag(std::string name, bool& given, char alias = 0);
    void addValue(std::string name, char alias, ValueHandler onValue);
    // The value as given; a later occurrence replaces an earlier one.
    void addValue(std::string name, std::string& value, char alias = 0);
    void addValue(std::string name, std::optional<std::string>& value, char alias = 0);

    // arguments are those after the program's name. Positionals of an earlier parse are
    // cleared first. A line refused gives a problem whose reason says why ("unknown option -x").
    [[nodiscard]] gpsutils::Result<Outcome> parse(const std::vector<std::string>& arguments);
    [[nodiscard]] gpsutils::Result<Outcome> parse(int argc, const char* const* argv);

    const std::vector<std::string>& positionals() const { return myPositionals; }

    // True for an argument that names an option rather than giving a value or a positional.
    static bool looksLikeOption(std::string_view argument);

private:
    struct Option {
        std::string name;
        char alias = 0;
        bool takesValue = false;
        std::function<void()> onFlag;
        ValueHandler onValue;
    };

    void declare(Option option);
    const Option* find(std::string_view spelled) const;
    static gpsutils::Problem fail(std::string error);

    std::vector<Option> myOptions;
    std::vector<std::string> myPositionals;
};

} // namespace roamtrace::tools
