// The main of every GoogleTest program: a scratch root of the process's own, removed at its end
// with whatever a case left behind, and a home of its own for each test case.

#include "tests/support/CaseEnvironment.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    const roamtrace::test::ScratchDir processRoot(program);
    ::setenv("ROAMTRACE_TEST_SCRATCH", processRoot.str().c_str(), 1);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* environment = new roamtrace::test::CaseEnvironment;
    listeners.Append(environment);
    const int result = RUN_ALL_TESTS();
    delete listeners.Release(environment);
    return result;
}
