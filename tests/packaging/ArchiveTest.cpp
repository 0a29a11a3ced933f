#include "packaging/ApplicationPackage.h"
#include "packaging/ArchiveReader.h"
#include "packaging/ArchiveWriter.h"
#include "packaging/BigEndian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace roamtrace::packaging;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The application's archive shape: the two text entries, 45 modules and 31 images, 78 in all.
ArchiveWriter applicationShaped()
{
    ArchiveWriter writer;
    EXPECT_TRUE(writer.add(std::string(ApplicationPackage::RUN_ENTRY), bytesOf(ApplicationPackage::RUN_DATA)));
    EXPECT_TRUE(writer.add(std::string(ApplicationPackage::INFO_ENTRY), bytesOf(ApplicationPackage::INFO_DATA)));
    for (int i = 0; i < 45; ++i)
        EXPECT_TRUE(writer.add("roamtrace/Module" + std::to_string(i) + ".class", Bytes(100 + i, 0xca)));
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(writer.add("res/image" + std::to_string(i) + ".png", Bytes(50 + 7 * i, 0x89)));
    return writer;
}

} // namespace

TEST(Archive, SeventyEightEntriesGiveTheKnownOffsets)
{
    const Bytes archive = applicationShaped().build();
    ArchiveReader reader;
    ASSERT_TRUE(reader.open(archive)) << reader.error();
    ASSERT_EQ(reader.entries().size(), 78u);
    EXPECT_EQ(std::string(archive.begin(), archive.begin() + 4), "Wrp1");
    EXPECT_EQ(BigEndian::read32(archive.data() + 4), 78u);
    EXPECT_EQ(BigEndian::read32(archive.data() + 8 + 4 * 78), archive.size());

    // Upper-case names sort first, so the run entry opens the archive right after the table.
    const ArchiveEntry& run = reader.entries().front();
    EXPECT_EQ(run.name, "RoamTraceV2.run");
    EXPECT_EQ(run.offset, 324u);
    EXPECT_EQ(run.nameFieldLength, 18u);
    EXPECT_EQ(run.data.data() - archive.data(), 344);
    EXPECT_EQ(run.data.size(), 27u);
    EXPECT_EQ(BigEndian::read32(archive.data() + 12), 371u);
    EXPECT_EQ(std::string(run.data.begin(), run.data.end()), ApplicationPackage::RUN_DATA);

    EXPECT_EQ(reader.entries()[1].name, "_Tarpo.info_");
    EXPECT_EQ(
        reader.entries().back().data.data() + reader.entries().back().data.size(), archive.data() + archive.size());
    for (std::size_t i = 0; i < reader.entries().size(); ++i) {
        const ArchiveEntry& entry = reader.entries()[i];
        EXPECT_EQ((entry.data.data() - archive.data()) % 4, 0) << entry.name;
        if (i > 0) {
            EXPECT_LT(reader.entries()[i - 1].name, entry.name);
        }
    }
}

TEST(Archive, NameFieldPadsOnlyUpToTheNextMultipleOfFour)
{
    // An archive of one entry starts it at 16, so the data begins at 18 + L: 2, 1, 0 or 3 NULs.
    struct Case {
        std::string name;
        std::uint16_t nameField;
    };
    const Case cases[] = { { "ab", 2 }, { "abc", 6 }, { "abcd", 6 }, { "abcde", 6 }, { "abcdef", 6 },
        { "abcdefg", 10 } };
    for (const Case& c : cases) {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.add(c.name, { 1, 2, 3 }));
        const Bytes archive = writer.build();
        ArchiveReader reader;
        ASSERT_TRUE(reader.open(archive)) << reader.error();
        const ArchiveEntry& entry = reader.entries().at(0);
        EXPECT_EQ(entry.nameFieldLength, c.nameField) << c.name;
        EXPECT_EQ(entry.name, c.name);
        EXPECT_EQ(entry.data.size(), 3u) << c.name;
        EXPECT_EQ(archive.size(), 16 + 2 + c.nameField + 3u) << c.name;
    }
}

TEST(Archive, FindsEntriesOfAnyDataSizeIncludingEmpty)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.add("res/empty.png", {}));
    ASSERT_TRUE(writer.add("res/b.png", { 9, 8, 7, 6, 5 }));
    ArchiveReader reader;
    const Bytes archive = writer.build();
    ASSERT_TRUE(reader.open(archive)) << reader.error();
    ASSERT_NE(reader.find("res/empty.png"), nullptr);
    EXPECT_TRUE(reader.find("res/empty.png")->data.empty());
    ASSERT_NE(reader.find("res/b.png"), nullptr);
    EXPECT_EQ(
        Bytes(reader.find("res/b.png")->data.begin(), reader.find("res/b.png")->data.end()), (Bytes{ 9, 8, 7, 6, 5 }));
    EXPECT_EQ(reader.find("res/B.png"), nullptr);
    EXPECT_EQ(reader.find("res/b"), nullptr);
}

TEST(Archive, WriterRefusesNamesTheFormatCannotHold)
{
    ArchiveWriter writer;
    EXPECT_TRUE(writer.add("res/a.png", {}));
    for (const std::string& bad : { std::string(), std::string("res/a.png"), std::string("caf\xc3\xa9"),
             std::string("a\0b", 3), std::string(65533, 'x') }) {
        EXPECT_FALSE(writer.add(bad, {})) << bad.size();
        EXPECT_FALSE(writer.error().empty());
    }
    EXPECT_EQ(writer.size(), 1u);
}

TEST(Archive, ReaderRefusesTruncatedOrMalformedArchives)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.add("RoamTraceV2.run", bytesOf(ApplicationPackage::RUN_DATA)));
    ASSERT_TRUE(writer.add("res/a.png", Bytes(40, 1)));
    const Bytes good = writer.build();

    const auto put32 = [](Bytes bytes, std::size_t at, std::uint32_t value) {
        BigEndian::put32(bytes.data() + at, value);
        return bytes;
    };
    const auto put16 = [](Bytes bytes, std::size_t at, std::uint16_t value) {
        bytes[at] = static_cast<std::uint8_t>(value >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(value);
        return bytes;
    };
    const std::uint32_t second = BigEndian::read32(good.data() + 12);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "header cut", Bytes(good.begin(), good.begin() + 6) },
        { "wrong magic",
            [&] {
                Bytes b = good;
                b[3] = '2';
                return b;
            }() },
        { "table cut", Bytes(good.begin(), good.begin() + 14) },
        { "last entry cut", Bytes(good.begin(), good.end() - 1) },
        { "trailing bytes",
            [&] {
                Bytes b = good;
                b.push_back(0);
                return b;
            }() },
        { "huge entry count", put32(good, 4, 0xffffffffu) },
        { "length beyond the end", put32(good, 16, 0x7fffffffu) },
        { "first offset inside the table", put32(good, 8, 4) },
        { "offsets out of order", put32(good, 12, 9) },
        { "an inner offset past the end", put32(good, 12, 0x7fffffffu) },
        { "entry without room for L", put32(good, 12, BigEndian::read32(good.data() + 8) + 1) },
        { "name passes its entry", put16(good, second, 0xffff) },
    };
    for (const Case& c : cases) {
        ArchiveReader reader;
        EXPECT_FALSE(reader.open(c.bytes)) << c.what;
        EXPECT_FALSE(reader.error().empty()) << c.what;
        EXPECT_TRUE(reader.entries().empty()) << c.what;
    }
}
