#include "tools/common/OptionParser.h"

#include <stdexcept>
#include <utility>

namespace roamtrace::tools {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

OptionParser::OptionParser()
{
    // Answered before the parse proper; declared so that "--help=x" is a flag given a value.
    declare({ "--help", 'h', false, [] {}, {} });
    declare({ "--version", 0, false, [] {}, {} });
}

void OptionParser::addFlag(std::string name, char alias, std::function<void()> onGiven)
{
    declare({ std::move(name), alias, false, std::move(onGiven), {} });
}

void OptionParser::addFlag(std::string name, bool& given, char alias)
{
    addFlag(std::move(name), alias, [&given] { given = true; });
}

void OptionParser::addValue(std::string name, char alias, ValueHandler onValue)
{
    declare({ std::move(name), alias, true, {}, std::move(onValue) });
}

void OptionParser::addValue(std::string name, std::string& value, char alias)
{
    addValue(std::move(name), alias, [&value](const std::string& v) {
        value = v;
        return std::string();
    });
}

void OptionParser::addValue(std::string name, std::optional<std::string>& value, char alias)
{
    addValue(std::move(name), alias, [&value](const std::string& v) {
        value = v;
        return std::string();
    });
}

void OptionParser::declare(Option option)
{
    const std::string& name = option.name;
    if (name.size() < 3 || !name.starts_with("--") || name.find('=') != std::string::npos) {
        throw std::invalid_argument("not an option name: " + name);
    }
    const char a = option.alias;
    if (a != 0 && !((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z'))) {
        throw std::invalid_argument(name + ": not an option letter: " + std::string(1, a));
    }
    if (option.takesValue ? !option.onValue : !option.onFlag) {
        throw std::invalid_argument(name + ": no handler");
    }
    for (const Option& o : myOptions) {
        if (o.name == name || (a != 0 && o.alias == a)) {
            throw std::invalid_argument(
                name + ": " + (o.name == name ? name : "-" + std::string(1, a)) + " is declared already");
        }
    }
    myOptions.push_back(std::move(option));
}

const OptionParser::Option* OptionParser::find(std::string_view spelled) const
{
    const bool isAlias = spelled.size() == 2 && spelled[0] == '-' && spelled[1] != '-';
    for (const Option& o : myOptions) {
        if (isAlias ? o.alias == spelled[1] : o.name == spelled) {
            return &o;
        }
    }
    return nullptr;
}

gpsutils::Problem OptionParser::fail(std::string error)
{
    return gpsutils::Problem(std::move(error));
}

bool OptionParser::looksLikeOption(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-') {
        return false;
    }
    const bool negativeNumber =
        isDigit(argument[1]) || (argument[1] == '.' && argument.size() > 2 && isDigit(argument[2]));
    return !negativeNumber;
}

gpsutils::Result<OptionParser::Outcome> OptionParser::parse(int argc, const char* const* argv)
{
    return parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

gpsutils::Result<OptionParser::Outcome> OptionParser::parse(const std::vector<std::string>& arguments)
{
    myPositionals.clear();
    for (const std::string& a : arguments) {
        if (a == "--") {
            break;
        }
        if (a == "--help" || a == "-h") {
            return Outcome::Help;
        }
        if (a == "--version") {
            return Outcome::Version;
        }
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--") {
            myPositionals.insert(
                myPositionals.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
            break;
        }
        if (!looksLikeOption(a)) {
            myPositionals.push_back(a);
            continue;
        }
        std::string spelled = a;
        std::optional<std::string> attached;
        if (const std::size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
            spelled = a.substr(0, eq);
            attached = a.substr(eq + 1);
        }
        const Option* option = find(spelled);
        if (option == nullptr) {
            return fail("unknown option " + spelled);
        }
        if (!option->takesValue) {
            if (attached) {
                return fail(spelled + " takes no value");
            }
            option->onFlag();
            continue;
        }
        std::string value;
        if (attached) {
            value = *attached;
        } else if (i + 1 < arguments.size() && !looksLikeOption(arguments[i + 1])) {
            value = arguments[++i];
        } else {
            return fail(spelled + " needs a value");
        }
        if (std::string problem = option->onValue(value); !problem.empty()) {
            return fail(std::move(problem));
        }
    }
    return Outcome::Parsed;
}

} // namespace roamtrace::tools
