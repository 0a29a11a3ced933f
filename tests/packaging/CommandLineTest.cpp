#include "packaging/CommandLine.h"

#include <gtest/gtest.h>

using namespace roamtrace::packaging;

TEST(CommandLineTest, JoinQuotesWhereNeededAndSplitGivesTheArgumentsBack)
{
    struct Case {
        std::vector<std::string_view> arguments;
        std::u16string joined;
    };
    const Case cases[] = {
        { {}, u"" },
        { { "--home", "/tmp/x" }, u"--home /tmp/x" },
        { { "My Maps/a b.txt" }, u"\"My Maps/a b.txt\"" },
        { { "" }, u"\"\"" },
        { { "tab\there" }, u"\"tab\there\"" },
        { { "say \"hi\"" }, u"\"say \\\"hi\\\"\"" },
        { { "C:\\maps\\", "x" }, u"C:\\\\maps\\\\ x" },
        { { "K\xc3\xa4rnten", "\xf0\x9f\x97\xba" }, u"K\u00e4rnten \U0001F5FA" },
    };
    for (const Case& c : cases) {
        const std::u16string joined = CommandLine::join(c.arguments);
        EXPECT_EQ(joined, c.joined) << CommandLine::toUtf8(c.joined);
        const std::vector<std::u16string> tokens = CommandLine::split(joined);
        ASSERT_EQ(tokens.size(), c.arguments.size()) << CommandLine::toUtf8(joined);
        for (std::size_t i = 0; i < tokens.size(); ++i)
            EXPECT_EQ(CommandLine::toUtf8(tokens[i]), c.arguments[i]);
    }
}

TEST(CommandLineTest, SplitsTheRuntimeCommandLine)
{
    const auto tokens = CommandLine::split(u"/x true roamtrace.MainApplication \"RoamTraceV2.ivu\"  --screen 320x240");
    const std::vector<std::u16string> expected{ u"/x", u"true", u"roamtrace.MainApplication", u"RoamTraceV2.ivu",
        u"--screen", u"320x240" };
    EXPECT_EQ(tokens, expected);
    // A lone backslash is kept, as in a path; an open quote runs to the end.
    EXPECT_EQ(CommandLine::split(u"a\\b \"c d"), (std::vector<std::u16string>{ u"a\\b", u"c d" }));
}

TEST(CommandLineTest, InvalidUtf8BecomesReplacementCharacters)
{
    const std::pair<std::string, std::u16string> cases[] = {
        { "a\xff"
          "b",
            u"a\ufffdb" },
        { "\xc3", u"\ufffd" },
        { "\xc0\xaf", u"\ufffd\ufffd" }, // overlong
        { "\xed\xa0\x80", u"\ufffd\ufffd\ufffd" }, // a surrogate
        { "\xe2\x82\xac", u"\u20ac" },
    };
    for (const auto& [utf8, utf16] : cases)
        EXPECT_EQ(CommandLine::fromUtf8(utf8), utf16) << utf8;
    EXPECT_EQ(CommandLine::toUtf8(std::u16string(1, char16_t(0xd800))), "\xef\xbf\xbd");
}
