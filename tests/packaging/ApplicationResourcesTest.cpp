#include "PackagingBytes.h"

#include "packaging/ApplicationPackage.h"
#include "packaging/ApplicationResources.h"
#include "packaging/ArchiveWriter.h"
#include "packaging/ResourceModule.h"
#include "packaging/ResourceTableWriter.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace roamtrace::packaging;

using namespace roamtrace::packaging::test;

TEST(ApplicationResourcesTest, ReachesImagesThroughTheModuleHandle)
{
    ArchiveWriter archive;
    ASSERT_TRUE(archive.add("res/record.png", bytesOf("PNGDATA")));
    ResourceTableWriter writer;
    ASSERT_TRUE(writer.add("TEXT", "COMMANDLINE", bytesOf(ApplicationPackage::COMMAND_LINE)));
    ASSERT_TRUE(writer.add("IVUFILE", "ROAMTRACEV2", archive.build()));
    const Bytes table = writer.build();
    ResourceModule module;
    module.resources = table.data();
    module.resourcesSize = table.size();

    ApplicationResources resources;
    ASSERT_TRUE(resources.openModule(&module, "RoamTraceV2.ivu")) << resources.error();
    ASSERT_TRUE(resources.entry("res/record.png"));
    EXPECT_EQ(text(*resources.entry("res/record.png")), "PNGDATA");
    EXPECT_FALSE(resources.entry("res/stop.png"));
    EXPECT_EQ(text(*resources.resource("Text", "CommandLine")), ApplicationPackage::COMMAND_LINE);

    EXPECT_FALSE(resources.openModule(&module, "Other.ivu"));
    EXPECT_FALSE(resources.error().empty());
    ResourceModule wrong;
    wrong.magic = 0;
    EXPECT_FALSE(resources.openModule(&wrong, "RoamTraceV2.ivu"));
    EXPECT_FALSE(resources.openModule(nullptr, "RoamTraceV2.ivu"));
}

TEST(ApplicationResourcesTest, ReadsAnArchiveFileAndRefusesADamagedOne)
{
    ArchiveWriter archive;
    ASSERT_TRUE(archive.add("res/record.png", bytesOf("PNGDATA")));
    const Bytes bytes = archive.build();
    const roamtrace::test::ScratchDir dir;
    const auto write = [&](const std::string& name, std::span<const std::uint8_t> data) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return (dir / name).string();
    };
    ApplicationResources resources;
    ASSERT_TRUE(resources.openFile(write("good.ivu", bytes))) << resources.error();
    EXPECT_EQ(text(*resources.entry("res/record.png")), "PNGDATA");
    EXPECT_FALSE(resources.resource("TEXT", "COMMANDLINE"));
    EXPECT_FALSE(resources.openFile(write("cut.ivu", std::span(bytes).first(bytes.size() - 2))));
    EXPECT_NE(resources.error().find("truncated"), std::string::npos) << resources.error();
    EXPECT_FALSE(resources.openFile((dir / "missing.ivu").string()));
}
