#include "tools/common/OptionParser.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using roamtrace::tools::OptionParser;
using Outcome = OptionParser::Outcome;
// A row's outcome when the line is refused.
const std::optional<Outcome> REFUSED;

// A parser with a flag, plain value options (one with an alias) and a value a handler checks;
// every option given is written into the trace, in the order it was handled.
class OptionParserTest : public ::testing::Test {
protected:
    OptionParserTest()
    {
        myParser.addFlag("--fast", 0, [this] { myTrace += "fast;"; });
        myParser.addFlag("--quiet", 'q', [this] { myTrace += "quiet;"; });
        for (const char* name : { "--log", "--output" }) {
            myParser.addValue(name, name[2] == 'o' ? 'o' : 0, [this, name](const std::string& v) {
                myTrace += std::string(name + 2) + "=" + v + ";";
                return std::string();
            });
        }
        myParser.addValue("--baud", 0, [this](const std::string& v) {
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
                return std::string("--baud takes a whole number");
            myTrace += "baud=" + v + ";";
            return std::string();
        });
    }

    OptionParser myParser;
    std::string myTrace;
};

std::string joined(const std::vector<std::string>& v)
{
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i)
        s += (i == 0 ? "" : "|") + v[i];
    return s;
}

TEST_F(OptionParserTest, FormsOfTheCommandLine)
{
    struct Row {
        std::vector<std::string> args;
        std::optional<Outcome> outcome; // REFUSED for a line refused
        std::string trace; // the options handled, in order
        std::string positionals; // joined with "|"
        std::string error;
    };
    const Row rows[] = {
        { {}, Outcome::Parsed, "", "", "" },
        // Values, separate or attached; "=" splits at its first occurrence.
        { { "--log", "a.txt" }, Outcome::Parsed, "log=a.txt;", "", "" },
        { { "--log=a.txt" }, Outcome::Parsed, "log=a.txt;", "", "" },
        { { "--log=a=b" }, Outcome::Parsed, "log=a=b;", "", "" },
        { { "--log=" }, Outcome::Parsed, "log=;", "", "" },
        { { "--log", "" }, Outcome::Parsed, "log=;", "", "" },
        { { "--log=--fast" }, Outcome::Parsed, "log=--fast;", "", "" },
        { { "-o", "x.png" }, Outcome::Parsed, "output=x.png;", "", "" },
        { { "--output", "x.png" }, Outcome::Parsed, "output=x.png;", "", "" },
        { { "--fast", "-q" }, Outcome::Parsed, "fast;quiet;", "", "" },
        // A lone "-" and negative numbers are values and positionals, never options.
        { { "--log", "-" }, Outcome::Parsed, "log=-;", "", "" },
        { { "--log", "-3" }, Outcome::Parsed, "log=-3;", "", "" },
        { { "-", "-5", "-.5", "-0.25" }, Outcome::Parsed, "", "-|-5|-.5|-0.25", "" },
        { { "-." }, REFUSED, "", "", "unknown option -." },
        // Options and positionals in any order; each occurrence handled in turn.
        { { "in", "--fast", "out", "--log", "a", "--log", "b" }, Outcome::Parsed, "fast;log=a;log=b;", "in|out", "" },
        { { "", "x" }, Outcome::Parsed, "", "|x", "" },
        // "--" ends the options.
        { { "--fast", "--", "--log", "-x", "--", "-" }, Outcome::Parsed, "fast;", "--log|-x|--|-", "" },
        { { "--log", "--" }, REFUSED, "", "", "--log needs a value" },
        { { "--log=--", "--" }, Outcome::Parsed, "log=--;", "", "" },
        // Unknown options, named without their value.
        { { "--bogus" }, REFUSED, "", "", "unknown option --bogus" },
        { { "--bogus=3" }, REFUSED, "", "", "unknown option --bogus" },
        { { "-x" }, REFUSED, "", "", "unknown option -x" },
        { { "-ox.png" }, REFUSED, "", "", "unknown option -ox.png" },
        { { "---log", "a" }, REFUSED, "", "", "unknown option ---log" },
        { { "--fas" }, REFUSED, "", "", "unknown option --fas" },
        // Missing values, named as spelled.
        { { "--log" }, REFUSED, "", "", "--log needs a value" },
        { { "-o" }, REFUSED, "", "", "-o needs a value" },
        { { "--log", "--fast" }, REFUSED, "", "", "--log needs a value" },
        { { "--log", "-o", "x" }, REFUSED, "", "", "--log needs a value" },
        { { "--log", "-x" }, REFUSED, "", "", "--log needs a value" },
        // A flag given a value.
        { { "--fast=1" }, REFUSED, "", "", "--fast takes no value" },
        { { "--fast=" }, REFUSED, "", "", "--fast takes no value" },
        { { "--help=1" }, REFUSED, "", "", "--help takes no value" },
        // A value the handler refuses; the first problem in order is the one told.
        { { "--baud", "ten" }, REFUSED, "", "", "--baud takes a whole number" },
        { { "--baud=", "--bogus" }, REFUSED, "", "", "--baud takes a whole number" },
        { { "--bogus", "--baud", "ten" }, REFUSED, "", "", "unknown option --bogus" },
        { { "--fast", "--baud", "9600", "--log" }, REFUSED, "fast;baud=9600;", "", "--log needs a value" },
        // Help and version anywhere before "--" win, the first of them; nothing is handled.
        { { "--help" }, Outcome::Help, "", "", "" },
        { { "-h" }, Outcome::Help, "", "", "" },
        { { "--version" }, Outcome::Version, "", "", "" },
        { { "--fast", "--bogus", "x", "--help" }, Outcome::Help, "", "", "" },
        { { "--log", "--help" }, Outcome::Help, "", "", "" },
        { { "--version", "-h" }, Outcome::Version, "", "", "" },
        { { "--", "--help" }, Outcome::Parsed, "", "--help", "" },
        { { "--log=--help" }, Outcome::Parsed, "log=--help;", "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.args));
        myTrace.clear();
        const auto parsed = myParser.parse(row.args);
        EXPECT_EQ(parsed ? std::optional<Outcome>(*parsed) : REFUSED, row.outcome);
        EXPECT_EQ(myTrace, row.trace);
        if (row.outcome == Outcome::Parsed) {
            EXPECT_EQ(joined(myParser.positionals()), row.positionals);
        }
        EXPECT_EQ(parsed ? std::string() : parsed.problem().text(), row.error);
    }
}

TEST_F(OptionParserTest, ArgvSkipsTheProgramNameAndAParseStartsAfresh)
{
    const char* argv[] = { "tool", "--fast", "in", "out" };
    ASSERT_EQ(myParser.parse(4, argv).value(), Outcome::Parsed);
    EXPECT_EQ(joined(myParser.positionals()), "in|out");
    ASSERT_FALSE(myParser.parse({ "--bogus" }));
    ASSERT_EQ(myParser.parse({ "other" }).value(), Outcome::Parsed);
    EXPECT_EQ(joined(myParser.positionals()), "other");
    const char* none[] = { "tool" };
    EXPECT_EQ(myParser.parse(1, none).value(), Outcome::Parsed);
    EXPECT_TRUE(myParser.positionals().empty());
}

TEST(OptionParserBindingTest, FlagsAndValuesIntoVariables)
{
    OptionParser parser;
    bool fast = false;
    bool fixes = false;
    std::string out = "default.png";
    std::optional<std::string> log;
    std::optional<std::string> port;
    parser.addFlag("--fast", fast);
    parser.addFlag("--fixes", fixes, 'f');
    parser.addValue("--output", out, 'o');
    parser.addValue("--log", log);
    parser.addValue("--port", port);
    ASSERT_EQ(parser.parse({ "-f", "-o", "a.png", "--output=b.png", "--log=" }).value(), Outcome::Parsed);
    EXPECT_FALSE(fast);
    EXPECT_TRUE(fixes);
    EXPECT_EQ(out, "b.png"); // the last occurrence
    EXPECT_EQ(log, std::optional<std::string>("")); // given, and empty
    EXPECT_EQ(port, std::nullopt);
}

TEST(OptionParserBindingTest, ADeclarationThatCannotWorkIsRefused)
{
    bool b = false;
    for (const char* name : { "fast", "-f", "--", "--a=b", "" }) {
        OptionParser parser;
        EXPECT_THROW(parser.addFlag(name, b), std::invalid_argument) << name;
    }
    OptionParser parser;
    parser.addFlag("--fast", b, 'f');
    EXPECT_THROW(parser.addFlag("--fast", b), std::invalid_argument);
    EXPECT_THROW(parser.addFlag("--fix", b, 'f'), std::invalid_argument);
    EXPECT_THROW(parser.addFlag("--help", b), std::invalid_argument);
    EXPECT_THROW(parser.addFlag("--hold", b, 'h'), std::invalid_argument);
    EXPECT_THROW(parser.addFlag("--version", b), std::invalid_argument);
    EXPECT_THROW(parser.addFlag("--digit", b, '3'), std::invalid_argument);
    EXPECT_THROW(parser.addFlag("--dash", b, '-'), std::invalid_argument);
    EXPECT_THROW(parser.addValue("--nothing", 0, nullptr), std::invalid_argument);
}

} // namespace
