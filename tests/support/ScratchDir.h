#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace roamtrace::test {

// A folder of the running test's own, made empty and removed afterwards. CTest runs cases in
// parallel and in random order, so every name is unique per process and per test case: no two
// cases can share a file by chance. The root is $ROAMTRACE_TEST_SCRATCH when CTest sets it (a
// folder of the build tree), else the system's temporary folder. ROAMTRACE_KEEP_SCRATCH=1 keeps
// the folder for a look after a failure.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "")
    {
        namespace fs = std::filesystem;
        const char* root = std::getenv("ROAMTRACE_TEST_SCRATCH");
        fs::path base = root != nullptr && *root != '\0' ? fs::path(root) : fs::temp_directory_path();
        std::string name = "roamtrace";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
            name = std::string(info->test_suite_name()) + "." + info->name();
        }
        if (!tag.empty()) {
            name += "." + tag;
        }
        for (char& c : name) {
            if (c == '/' || c == ' ') {
                c = '_';
            }
        }
        static std::atomic<unsigned> counter{ 0 };
        myPath = base / (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        fs::remove_all(myPath, ec);
        fs::create_directories(myPath, ec);
        if (ec) {
            ADD_FAILURE() << "cannot make scratch folder " << myPath << ": " << ec.message();
        }
    }

    ~ScratchDir()
    {
        const char* keep = std::getenv("ROAMTRACE_KEEP_SCRATCH");
        if (keep == nullptr || std::string(keep) != "1") {
            std::error_code ec;
            std::filesystem::remove_all(myPath, ec);
        }
    }

    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return myPath; }
    std::filesystem::path operator/(const std::string& name) const { return myPath / name; }
    std::string str() const { return myPath.string(); }

private:
    std::filesystem::path myPath;
};

#ifdef QT_CORE_LIB
// For Qt's file functions: the folder, or a file in it, as a QString.
inline QString qPath(const ScratchDir& dir)
{
    return QString::fromStdString(dir.str());
}
inline QString qPath(const ScratchDir& dir, const QString& name)
{
    return QString::fromStdString((dir / name.toStdString()).string());
}
#endif

} // namespace roamtrace::test
