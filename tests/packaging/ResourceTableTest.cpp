#include "PackagingBytes.h"

#include "packaging/ApplicationPackage.h"
#include "packaging/ApplicationResources.h"
#include "packaging/ArchiveWriter.h"
#include "packaging/ResourceModule.h"
#include "packaging/ResourceTable.h"
#include "packaging/ResourceTableWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace roamtrace::packaging;

using namespace roamtrace::packaging::test;

TEST(ResourceTableTest, FindsByTypeAndNameWithoutRegardToCase)
{
    ResourceTableWriter writer;
    ASSERT_TRUE(writer.add("TEXT", "COMMANDLINE", bytesOf(ApplicationPackage::COMMAND_LINE)));
    ASSERT_TRUE(writer.add("TEXT", "OTHER", bytesOf("other")));
    ASSERT_TRUE(writer.add("ICON", "1", {}));
    const Bytes bytes = writer.build();
    ResourceTable table;
    ASSERT_TRUE(table.open(bytes)) << table.error();
    EXPECT_EQ(table.count(), 3u);

    for (auto [type, name] :
        { std::pair{ "Text", "CommandLine" }, { "TEXT", "COMMANDLINE" }, { "text", "commandline" } }) {
        const auto found = table.find(type, name);
        ASSERT_TRUE(found) << type << "/" << name;
        EXPECT_EQ(text(*found), ApplicationPackage::COMMAND_LINE);
    }
    EXPECT_EQ(ApplicationPackage::COMMAND_LINE.size(), 52u);
    EXPECT_EQ(text(*table.find("text", "other")), "other");
    ASSERT_TRUE(table.find("icon", "1"));
    EXPECT_TRUE(table.find("icon", "1")->empty());
    EXPECT_FALSE(table.find("COMMANDLINE", "TEXT"));
    EXPECT_FALSE(table.find("TEXT", "COMMANDLIN"));
}

TEST(ResourceTableTest, RefusesEveryCutOfAValidTable)
{
    ResourceTableWriter writer;
    ASSERT_TRUE(writer.add("TEXT", "COMMANDLINE", bytesOf("abc")));
    ASSERT_TRUE(writer.add("IVUFILE", "ROAMTRACEV2", Bytes(9, 7)));
    const Bytes bytes = writer.build();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        ResourceTable table;
        EXPECT_FALSE(table.open(std::span(bytes).first(length))) << length;
        EXPECT_FALSE(table.find("TEXT", "COMMANDLINE")) << length;
    }
    EXPECT_FALSE(writer.add("", "X", {}));
    EXPECT_FALSE(writer.add("T", "na\nme", {}));
}
