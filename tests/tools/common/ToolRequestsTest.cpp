#include "tools/common/ToolRequests.h"

#include "roamtrace/gpsutils/io/ProjectInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using roamtrace::tools::OptionParser;
using roamtrace::tools::ToolRequests;

TEST(ToolRequestsTest, HelpVersionAndRefusalsAreAnsweredAlike)
{
    using roamtrace::gpsutils::ProjectInfo;
    const std::string version =
        std::string("tool (") + ProjectInfo::NAME + ") " + ProjectInfo::VERSION + "\n" + ProjectInfo::ADDRESS + "\n";
    const struct {
        std::vector<std::string> line;
        std::optional<int> status;
        std::string out;
        std::string err;
    } rows[] = {
        { { "-h" }, 0, "Usage: tool [--fast]\n\nhelp text\n", "" },
        { { "--fast", "--help", "--nonsense" }, 0, "Usage: tool [--fast]\n\nhelp text\n", "" },
        { { "--version" }, 0, version, "" },
        { { "--slow" }, 2, "", "tool: unknown option --slow\nUsage: tool [--fast]\n" },
        { { "--fast", "file" }, std::nullopt, "", "" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line.front());
        OptionParser parser;
        bool fast = false;
        parser.addFlag("--fast", fast);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(ToolRequests::answer(parser.parse(r.line), "tool", "Usage: tool [--fast]\n", "help text\n", out, err),
            r.status);
        EXPECT_EQ(out.str(), r.out);
        EXPECT_EQ(err.str(), r.err);
    }
}

} // namespace
