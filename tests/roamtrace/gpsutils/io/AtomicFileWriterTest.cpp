#include "roamtrace/gpsutils/io/AtomicFileWriter.h"

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace roamtrace::gpsutils {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& file)
{
    struct stat st { };
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 07777;
}

std::string textOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

[[nodiscard]] bool replace(const fs::path& file, const std::string& text)
{
    AtomicFileWriter out;
    return out.open(file) && out.write(text) && out.commit();
}

TEST(AtomicFileWriterTest, AReplacedFileKeepsItsPermissionBits)
{
    const roamtrace::test::ScratchDir dir;
    struct Case {
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {
        { 0600, 0600 }, // private settings stay private
        { 0640, 0640 }, { 0444, 0444 }, // whoever may replace it: its own bits, not the umask's
        { 0755, 0755 }, { 04755, 0755 }, // set-id bits are never handed to a file this process wrote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        const fs::path file = dir / "file.txt";
        fs::remove(file);
        std::ofstream(file) << "old\n";
        ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        ASSERT_TRUE(replace(file, "new\n"));
        EXPECT_EQ(textOf(file), "new\n");
        EXPECT_EQ(modeOf(file), c.after);
    }

    // Through a symbolic link: the file pointed to is replaced and keeps its bits.
    const fs::path target = dir / "target.txt";
    std::ofstream(target) << "old\n";
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    fs::create_symlink("target.txt", dir / "link.txt");
    ASSERT_TRUE(replace(dir / "link.txt", "new\n"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(modeOf(target), 0600U);
    EXPECT_EQ(textOf(target), "new\n");

    // A new file takes the umask's.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(replace(dir / "new.txt", "new\n"));
    EXPECT_EQ(modeOf(dir / "new.txt"), 0666U & ~mask);
}

TEST(AtomicFileWriterTest, AFailureNamesTheFileAndLeavesNothing)
{
    const roamtrace::test::ScratchDir dir;
    AtomicFileWriter out;
    const fs::path missing = dir / "no-dir" / "x.txt";
    const Result<void> opened = out.open(missing);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.problem().text(), "Cannot create " + missing.string() + ": No such file or directory");
    EXPECT_FALSE(out.write("lost"));
    const Result<void> committed = out.commit(); // after a failed open: no file, a reason still
    ASSERT_FALSE(committed);
    EXPECT_NE(committed.problem().text().find(missing.string()), std::string::npos) << committed.problem().text();

    AtomicFileWriter unopened;
    EXPECT_FALSE(unopened.commit());
    EXPECT_EQ(fs::directory_iterator(dir.path()), fs::directory_iterator());
}

} // namespace
} // namespace roamtrace::gpsutils
