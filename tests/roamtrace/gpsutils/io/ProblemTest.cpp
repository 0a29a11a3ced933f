#include "roamtrace/gpsutils/io/Problem.h"
#include "roamtrace/gpsutils/io/Result.h"

#include <gtest/gtest.h>

#include <string>

namespace roamtrace::gpsutils {
namespace {

// The sentence the user reads, from the parts given; tools print it and panels show it as it
// stands, so its form is fixed here.
TEST(ProblemTest, TextNamesTheFileAndTheLineGiven)
{
    const struct {
        Problem problem;
        const char* text;
    } rows[] = {
        { Problem("town.mpr", 3, "impossible image size 0x80"), "town.mpr: line 3: impossible image size 0x80" },
        { Problem("town.mpr", "not a regular file"), "town.mpr: not a regular file" },
        { Problem(std::string(), 7, "unknown entity &b;"), "line 7: unknown entity &b;" },
        { Problem("cannot write x.mpr: permission denied"), "cannot write x.mpr: permission denied" },
        { Problem("a.kml", 0, "no path"), "a.kml: no path" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.problem.text(), r.text);
}

TEST(ProblemTest, ResultHoldsAValueOrTheProblem)
{
    const Result<int> given = 3;
    ASSERT_TRUE(given);
    EXPECT_EQ(*given, 3);
    const Result<int> refused = Problem("a.kml", 2, "vertex 1 is no position");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.problem().line(), 2);
    EXPECT_EQ(refused.problem().file(), "a.kml");

    const Result<void> done;
    EXPECT_TRUE(done.ok());
    const Result<void> failed = Problem("no such file");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.problem().reason(), "no such file");
}

} // namespace
} // namespace roamtrace::gpsutils
