#pragma once

#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace roamtrace::gpsutils {

// A test of map files in a scratch folder of its own.
class MapFileTest : public ::testing::Test {
protected:
    std::filesystem::path path(const std::string& name) const { return myDir / name; }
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

    test::ScratchDir myDir;
};

} // namespace roamtrace::gpsutils
