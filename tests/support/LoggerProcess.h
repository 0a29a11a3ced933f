#pragma once

#include "tests/support/Within.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace roamtrace::testing {

// The logger as a child process: its arguments, its standard output (a file or a pipe's end)
// and its standard error in a file.
class Logger {
public:
    Logger(const std::filesystem::path& home, const std::vector<std::string>& args, int out,
        const std::filesystem::path& err)
    {
        std::vector<std::string> all{ ROAMTRACE_LOGGER };
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> env{ "ROAMTRACE_HOME=" + home.string() };
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "ROAMTRACE_HOME=", 15) != 0) {
                env.emplace_back(*e);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Logger()
    {
        if (spawned && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Ends the logger as Ctrl-C does; its exit status, or -1 when it did not exit by itself
    // within a generous limit.
    int interrupt()
    {
        ::kill(pid, SIGINT);
        int raw = 0;
        const bool ended = within(std::chrono::seconds(20), [&] { return ::waitpid(pid, &raw, WNOHANG) == pid; });
        if (!ended) {
            return -1;
        }
        reaped = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    bool spawned = false;

private:
    pid_t pid = -1;
    bool reaped = false;
};

} // namespace roamtrace::testing
