#include "launcher/TextRegistry.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace roamtrace::launcher;

TEST(TextRegistryTest, ReadsKeysWithoutRegardToCaseLaterFilesWinning)
{
    const roamtrace::test::ScratchDir dir;
    std::ofstream(dir / "system") << "# system\nIvuFile10\\DLL=/usr/lib/ivu/libivu.so\nOther=1\n";
    std::ofstream(dir / "user") << "\nivufile10\\dll=\"/home/u/my ivu/libivu.so\"\r\n";
    std::ofstream(dir / "empty") << "IVUFILE10\\DLL=\n";

    const std::string system = (dir / "system").string();
    const std::string user = (dir / "user").string();
    const std::string missing = (dir / "missing").string();
    EXPECT_EQ(TextRegistry({ system }).value("IvuFile10\\DLL"), "/usr/lib/ivu/libivu.so");
    EXPECT_EQ(TextRegistry({ system, user }).value("IvuFile10\\DLL"), "\"/home/u/my ivu/libivu.so\"");
    EXPECT_EQ(TextRegistry({ user, system }).value("IvuFile10\\DLL"), "/usr/lib/ivu/libivu.so");
    EXPECT_EQ(TextRegistry({ missing, (dir / "empty").string() }).value("IvuFile10\\DLL"), "");
    EXPECT_FALSE(TextRegistry({ missing }).value("IvuFile10\\DLL"));
    EXPECT_FALSE(TextRegistry({ system }).value("IvuFile10"));
}
