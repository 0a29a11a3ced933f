#pragma once

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace roamtrace::maputils::test {

// Image plugins and fonts want an application object; one for the whole test program.
inline void ensureGuiApp()
{
    static int argc = 1;
    static char name[] = "test_maputils";
    static char* argv[] = { name, nullptr };
    if (!QGuiApplication::instance()) {
        // Never destroyed: its destructor must not run among the static destructors at exit.
        new QGuiApplication(argc, argv);
    }
}

// The maps' fixture: the application object and a scratch folder of the test's own.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApp(); }

    std::filesystem::path path(const std::string& name) const { return myDir / name; }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name).string()); }
    std::filesystem::path write(const std::string& name, const std::string& content) const
    {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }
    static std::string slurp(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    roamtrace::test::ScratchDir myScratch;
    const std::filesystem::path& myDir = myScratch.path();
};

} // namespace roamtrace::maputils::test
