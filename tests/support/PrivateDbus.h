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

// A private D-Bus of the test's own, listening on an abstract socket so that nothing is written
// outside the scratch folder, with python-dbusmock templates run on it as its system services.
// Programs find the bus through address() (as DBUS_SYSTEM_BUS_ADDRESS); every process started
// ends with the object.
class PrivateDbus {
public:
    explicit PrivateDbus(const std::filesystem::path& scratch) : myScratch(scratch)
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
        }
    }
    ~PrivateDbus()
    {
        for (const pid_t pid : myMocks) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (myBusPid > 0) {
            ::kill(myBusPid, SIGTERM);
        }
    }
    PrivateDbus(const PrivateDbus&) = delete;
    PrivateDbus& operator=(const PrivateDbus&) = delete;

    const std::string& address() const { return myAddress; }

    // Starts python-dbusmock with a template (a name of dbusmock's, or a file) and its JSON
    // parameters; its output goes to the file log of the scratch folder.
    void startMock(const std::string& templateName, const std::string& json, const std::string& log)
    {
        std::vector<std::string> args{ ROAMTRACE_DBUSMOCK_PYTHON, "-m", "dbusmock", "--template", templateName };
        if (!json.empty()) {
            args.insert(args.end(), { "-p", json });
        }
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
        const std::string logPath = (myScratch / log).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            myMocks.push_back(pid);
        } else {
            ADD_FAILURE() << "cannot start " << ROAMTRACE_DBUSMOCK_PYTHON;
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    // Calls a method on the bus with gdbus: "call -d NAME -o PATH -m METHOD ARGS..." (the
    // arguments quoted for the shell); whether it succeeded. Its output goes to gdbus.txt.
    bool gdbus(const std::string& arguments) const
    {
        const std::string command = "gdbus call --address '" + myAddress + "' " + arguments + " >>'" +
            (myScratch / "gdbus.txt").string() + "' 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Waits until done() holds (within a minute: a loaded machine is slow).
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

    static std::string text(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path myScratch;
    std::string myAddress;
    pid_t myBusPid = -1;
    std::vector<pid_t> myMocks;
};

} // namespace roamtrace::testing
