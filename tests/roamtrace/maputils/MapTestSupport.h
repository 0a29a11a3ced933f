#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace roamtrace::maputils::test {

// Image plugins and fonts want an application object; one for the whole test program.
inline void ensureGuiApp()
{
    static int argc = 1;
    static char name[] = "test_maputils";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
}

// A scratch directory per test, removed afterwards.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureGuiApp();
        myDir = std::filesystem::temp_directory_path() /
                ("roamtrace-maputils-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(myDir);
        std::filesystem::create_directories(myDir);
    }
    void TearDown() override { std::filesystem::remove_all(myDir); }

    std::filesystem::path path(const std::string& name) const { return myDir / name; }
    QString qpath(const std::string& name) const
    {
        return QString::fromStdString(path(name).string());
    }
    std::filesystem::path write(const std::string& name, const std::string& content) const
    {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    static std::string slurp(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path myDir;
};

} // namespace roamtrace::maputils::test
