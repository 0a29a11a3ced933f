#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace roamtrace::testing {

// What a command line did: its exit status (-1 when it did not exit) and its two outputs.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command line with no input; stdout and stderr pass through files in scratch.
inline CommandRun runCommand(const std::string& command, const std::filesystem::path& scratch)
{
    const std::filesystem::path out = scratch / "stdout.txt";
    const std::filesystem::path err = scratch / "stderr.txt";
    const std::string line = command + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(line.c_str());
    CommandRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = fileText(out);
    r.err = fileText(err);
    return r;
}

} // namespace roamtrace::testing
