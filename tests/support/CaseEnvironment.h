#pragma once

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace roamtrace::test {

// Gives every test case a home of its own: HOME and the XDG folders point into a fresh scratch
// folder while the case runs, so that nothing a case or a program it starts writes (settings,
// caches, Qt's own QtProject.conf) reaches the user's home or another case running beside it.
// Installed by the test programs' main (TestMain.cpp).
class CaseEnvironment : public ::testing::EmptyTestEventListener {
public:
    // Until the first case starts (static set-ups) and between cases, a home of the process's own.
    CaseEnvironment() : myProcessHome("home") { makeCurrent(myProcessHome); }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        myCaseHome = std::make_unique<ScratchDir>("home");
        makeCurrent(*myCaseHome);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        makeCurrent(myProcessHome);
        myCaseHome.reset();
    }

private:
    // HOME and the XDG folders inside home, made and pointed to.
    static void makeCurrent(const ScratchDir& home)
    {
        namespace fs = std::filesystem;
        const struct {
            const char* name;
            const char* folder;
        } folders[] = {
            { "XDG_CONFIG_HOME", ".config" },
            { "XDG_DATA_HOME", ".local/share" },
            { "XDG_CACHE_HOME", ".cache" },
            { "XDG_RUNTIME_DIR", "runtime" },
        };
        ::setenv("HOME", home.str().c_str(), 1);
        for (const auto& f : folders) {
            const fs::path dir = home / f.folder;
            std::error_code ec;
            fs::create_directories(dir, ec);
            if (ec) {
                ADD_FAILURE() << "cannot make " << dir << ": " << ec.message();
            }
            ::setenv(f.name, dir.c_str(), 1);
        }
        // The runtime folder must be private, or Qt warns and looks elsewhere.
        std::error_code ec;
        fs::permissions(home / "runtime", fs::perms::owner_all, ec);
    }

    ScratchDir myProcessHome;
    std::unique_ptr<ScratchDir> myCaseHome;
};

} // namespace roamtrace::test
