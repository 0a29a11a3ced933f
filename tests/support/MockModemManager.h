#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace roamtrace::testing {

// A private D-Bus of the test's own with a ModemManager on it: python-dbusmock running the
// template tests/support/modemmanager_mock.py (its parameters are documented there). The bus
// listens on an abstract socket, so nothing is written outside the scratch folder; both
// processes end with the object. Programs find the bus through address() (as
// DBUS_SYSTEM_BUS_ADDRESS).
class MockModemManager {
public:
    // parameters: the template's JSON parameters without the braces ("" for the defaults);
    // withManager false starts the bus alone, with nothing answering as ModemManager.
    MockModemManager(const std::filesystem::path& scratch, const std::string& parameters, bool withManager = true)
        : myStateFile(scratch / "modem-state.txt")
    {
        static std::atomic<unsigned> buses{ 0 };
        const std::filesystem::path busOut = scratch / "dbus-daemon.txt";
        const std::string command = "dbus-daemon --config-file=/usr/share/dbus-1/session.conf "
                                    "--address=unix:abstract=/roamtrace-test/" +
            std::to_string(::getpid()) + "-" + std::to_string(buses++) + " --fork --print-address=1 --print-pid=1 >'" +
            busOut.string() + "' 2>&1";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "dbus-daemon did not start: " << text(busOut);
            return;
        }
        std::istringstream lines(text(busOut));
        std::string pid;
        std::getline(lines, myAddress);
        std::getline(lines, pid);
        myBusPid = std::atoi(pid.c_str());
        if (myAddress.empty() || myBusPid <= 0) {
            ADD_FAILURE() << "dbus-daemon said no address: " << text(busOut);
            return;
        }
        if (!withManager) {
            return;
        }
        const std::string json =
            "{\"state_file\": \"" + myStateFile.string() + "\"" + (parameters.empty() ? "" : ", " + parameters) + "}";
        const std::string log = (scratch / "modemmanager-mock.txt").string();
        std::vector<std::string> args{ ROAMTRACE_DBUSMOCK_PYTHON, "-m", "dbusmock", "--template",
            std::string(ROAMTRACE_SOURCE_DIR) + "/tests/support/modemmanager_mock.py", "-p", json };
        std::vector<std::string> env{ "DBUS_SYSTEM_BUS_ADDRESS=" + myAddress };
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0) {
                env.emplace_back(*e);
            }
        }
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (::posix_spawn(&myMockPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            myMockPid = -1;
            ADD_FAILURE() << "cannot start " << ROAMTRACE_DBUSMOCK_PYTHON;
        }
        posix_spawn_file_actions_destroy(&actions);
        if (!waitFor("ready")) {
            ADD_FAILURE() << "the mock ModemManager did not start: " << text(log);
        }
    }

    ~MockModemManager()
    {
        if (myMockPid > 0) {
            ::kill(myMockPid, SIGTERM);
            int status = 0;
            ::waitpid(myMockPid, &status, 0);
        }
        if (myBusPid > 0) {
            ::kill(myBusPid, SIGTERM);
        }
    }
    MockModemManager(const MockModemManager&) = delete;
    MockModemManager& operator=(const MockModemManager&) = delete;

    const std::string& address() const { return myAddress; }

    // The lines the mock wrote: the modem's settings ("enabled=E signals=S rate=R") as they
    // changed, "ready", and "fed" once it gave the whole log.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(text(myStateFile));
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    // The modem's settings as they are now.
    std::string settings() const
    {
        const auto all = lines();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->rfind("enabled=", 0) == 0) {
                return *it;
            }
        }
        return {};
    }
    // Waits until the mock has written the line (within a minute: a loaded machine is slow).
    bool waitFor(const std::string& line) const
    {
        return waitUntil([&] {
            for (const auto& l : lines()) {
                if (l == line) {
                    return true;
                }
            }
            return false;
        });
    }
    // Waits until the modem's settings are these.
    bool waitForSettings(const std::string& wanted) const
    {
        return waitUntil([&] { return settings() == wanted; });
    }

    template <typename Condition>
    static bool waitUntil(Condition done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    static std::string text(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path myStateFile;
    std::string myAddress;
    pid_t myBusPid = -1;
    pid_t myMockPid = -1;
};

} // namespace roamtrace::testing
