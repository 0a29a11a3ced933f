#pragma once

// A private D-Bus with python3-dbusmock's logind template on it, for the tests of the sleep
// inhibitor: the bus's address goes into DBUS_SYSTEM_BUS_ADDRESS of what is tested, and
// inhibitors() lists what the mock logind holds (its ListInhibitors), one "what who why mode"
// line each. Both processes are ended, by their ids, when it goes.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace roamtrace::testing {

class PrivateLogind {
public:
    explicit PrivateLogind(const std::filesystem::path& dir)
        // An abstract socket: no file, and no limit of a socket path's length on the scratch
        // folder; its name is unique to the process and the folder.
        : myAddress("unix:abstract=roamtrace-test-" + std::to_string(::getpid()) + "-" +
              std::to_string(std::hash<std::string>()(dir.string())))
    {
        myBus = spawn(
            { "dbus-daemon", "--nofork", "--config-file=/usr/share/dbus-1/session.conf", "--address=" + myAddress }, {},
            dir / "bus.log");
        myLogind = spawn({ "/usr/bin/python3", "-m", "dbusmock", "--template", "logind" },
            { "DBUS_SYSTEM_BUS_ADDRESS=" + myAddress }, dir / "logind.log");
        // Ready when the mock answers; a mock that never comes fails the test on its lists.
        for (int k = 0; k < 200 && !answers(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PrivateLogind()
    {
        for (const pid_t pid : { myLogind, myBus }) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    PrivateLogind(const PrivateLogind&) = delete;
    PrivateLogind& operator=(const PrivateLogind&) = delete;

    const std::string& address() const { return myAddress; }
    bool answers() const { return list(nullptr); }
    // The inhibitors held, "sleep RoamTrace Recording a GPS track block" each.
    std::vector<std::string> inhibitors() const
    {
        std::vector<std::string> out;
        static_cast<void>(list(&out));
        return out;
    }

private:
    // Its output into log.
    static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
        const std::filesystem::path& log)
    {
        // The extra variables replace those of the same name.
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v(*e);
            bool replaced = false;
            for (const std::string& x : extraEnv)
                replaced = replaced || v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1);
            if (!replaced)
                env.push_back(v);
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    bool list(std::vector<std::string>* out) const
    {
        const std::string command = "dbus-send --bus='" + myAddress +
            "' --print-reply=literal --dest=org.freedesktop.login1 /org/freedesktop/login1 "
            "org.freedesktop.login1.Manager.ListInhibitors 2>/dev/null";
        std::FILE* p = ::popen(command.c_str(), "r");
        if (p == nullptr)
            return false;
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr)
            text += buffer;
        if (::pclose(p) != 0)
            return false;
        if (out != nullptr) {
            // "array [ struct { sleep RoamTrace Recording a GPS track block 1000 123456 } ]"
            for (std::size_t at = text.find("struct {"); at != std::string::npos; at = text.find("struct {", at + 1)) {
                const std::size_t end = text.find('}', at);
                std::string s = text.substr(at + 8, end - at - 8);
                std::string words;
                for (std::size_t i = 0; i < s.size(); ++i) {
                    const bool space = s[i] == ' ' || s[i] == '\n' || s[i] == '\t';
                    if (!space)
                        words += s[i];
                    else if (!words.empty() && words.back() != ' ')
                        words += ' ';
                }
                while (!words.empty() && words.back() == ' ')
                    words.pop_back();
                // Without logind's user and process numbers ("uint32 1000 uint32 123456").
                for (int k = 0; k < 4; ++k)
                    words = words.substr(0, words.rfind(' '));
                out->push_back(words);
            }
        }
        return true;
    }

    std::string myAddress;
    pid_t myBus = -1;
    pid_t myLogind = -1;
};

} // namespace roamtrace::testing
