// The launcher built with the application's resources, started as a process beside stand-ins
// for the runtime library, and in place beside the real one.
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int POLL_MICROSECONDS = 20000;
constexpr int HANG_LIMIT_POLLS = 6000; // two minutes

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder holding a copy of the launcher and, when given, a library as libivu.so.
fs::path installation(const roamtrace::test::ScratchDir& scratch, const std::string& name, const char* runtime)
{
    const fs::path dir = scratch / name;
    fs::create_directories(dir / "config");
    fs::copy_file(LAUNCHER_PATH, dir / "roamtrace");
    if (runtime != nullptr)
        fs::copy_file(runtime, dir / "libivu.so");
    return dir;
}

// Runs program (the copy in dir unless given) with dir as its home and scratch space.
Result launch(const fs::path& dir, std::vector<std::string> arguments, std::string program = {},
    std::vector<std::string> env = {})
{
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.push_back("HOME=" + dir.string());
    env.push_back("PATH=/usr/bin:/bin");
    // A sanitized build's options (leak suppressions above all) reach the program under test.
    for (const char* name : { "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" }) {
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (program.empty())
        program = (dir / "roamtrace").string();
    std::vector<char*> argv{ program.data() };
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir / "stdout").string();
    const std::string err = (dir / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Result result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        // A program that hangs is ended rather than hanging the test run.
        int status = 0;
        int waited = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (++waited == HANG_LIMIT_POLLS) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(POLL_MICROSECONDS);
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

} // namespace

TEST(LauncherProcess, StartsTheRuntimeBesideItWithTheAssembledCommandLine)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path dir = installation(scratch, "beside", FAKE_RUNTIME_PATH);
    const Result r = launch(dir, { "--screen", "320x240", "My Maps" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("command line: [/x true roamtrace.MainApplication \"RoamTraceV2.ivu\"  --screen 320x240 "
                         "\"My Maps\"]"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("instance is module: 1, previous: 0, show: 1, runtime: 1"), std::string::npos) << r.out;
    // The archive embedded in the launcher: two text entries and the 31 images, each also
    // drawn at twice its size.
    EXPECT_NE(r.out.find("archive entries: 64"), std::string::npos) << r.out;
}

TEST(LauncherProcess, FallsBackToTheRegistryPath)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path dir = installation(scratch, "registry", nullptr);
    fs::create_directories(dir / "config" / "ivu" / "runtime dir");
    fs::copy_file(FAKE_RUNTIME_PATH, dir / "config" / "ivu" / "runtime dir" / "libivu.so");
    std::ofstream(dir / "config" / "ivu" / "registry")
        << "IvuFile10\\DLL=\"" << (dir / "config" / "ivu" / "runtime dir" / "libivu.so").string() << "\"\n";
    const Result r = launch(dir, {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("command line: [/x true roamtrace.MainApplication \"RoamTraceV2.ivu\"  ]"), std::string::npos)
        << r.out;
}

TEST(LauncherProcess, ReportsAMissingRuntimeOrEntryAndExitsWithOne)
{
    const std::pair<const char*, std::string> cases[] = {
        { nullptr,
            "Error Loading DLL: Could not find DLL: Ivu.DLL\n"
            "libivu.so: cannot open shared object file: No such file or directory\n" },
        { NO_ENTRY_RUNTIME_PATH, "Error Starting DLL: Could not find DLL entry routine \"IvuMain\"\n" },
    };
    int n = 0;
    for (const auto& [runtime, message] : cases) {
        const roamtrace::test::ScratchDir scratch;
        const fs::path dir = installation(scratch, "failing" + std::to_string(n++), runtime);
        const Result r = launch(dir, { "x" });
        EXPECT_EQ(r.status, 1) << message;
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
    }
}

// A runtime that is there but damaged: the known first line, then the loader's reason; never
// a crash by SIGBUS without a word.
TEST(LauncherProcess, SaysWhyADamagedRuntimeCannotBeLoaded)
{
    const std::string whole = slurp(FAKE_RUNTIME_PATH);
    ASSERT_GT(whole.size(), 8192u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason; // in the second line
    };
    std::string corrupt = whole;
    corrupt.replace(0, 4,
        "\x7f"
        "ELG"); // no ELF image any more
    std::string badHeaders = whole;
    badHeaders[0x27] = '\x7f'; // the program headers' offset far past the end
    const Case cases[] = {
        { "truncated", whole.substr(0, whole.size() / 2), "truncated or damaged" },
        { "truncated in its header", whole.substr(0, 40), "truncated or damaged" },
        { "corrupt", corrupt, "invalid ELF header" },
        { "headers past the end", badHeaders, "truncated or damaged" },
    };
    int n = 0;
    for (const Case& c : cases) {
        const roamtrace::test::ScratchDir scratch;
        const fs::path dir = installation(scratch, "damaged" + std::to_string(n++), nullptr);
        std::ofstream(dir / "libivu.so", std::ios::binary) << c.bytes;
        const Result r = launch(dir, { "x" });
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        const std::string first = "Error Loading DLL: Could not find DLL: Ivu.DLL\n";
        ASSERT_EQ(r.err.rfind(first, 0), 0u) << c.name << ": " << r.err;
        const std::string second = r.err.substr(first.size());
        EXPECT_NE(second.find(c.reason), std::string::npos) << c.name << ": " << second;
        EXPECT_TRUE(second.ends_with("\n") && second.find('\n') == second.size() - 1) << c.name << ": " << second;
    }
}

// No empty RUNPATH entry: the loader reads one as the working directory, so a copy of the
// launcher would load a libivu.so from wherever it is started.
TEST(LauncherProcess, RunPathHoldsNoEmptyEntry)
{
    for (const char* program : { LAUNCHER_PATH, TEST_PROGRAM_PATH }) {
        const roamtrace::test::ScratchDir dir;
        const fs::path out = dir / "dynamic.txt";
        ASSERT_EQ(std::system(("readelf -d '" + std::string(program) + "' > '" + out.string() + "'").c_str()), 0);
        const std::string dynamic = slurp(out);
        const std::size_t at = dynamic.find("(RUNPATH)");
        if (at == std::string::npos) {
            EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos) << program;
            continue;
        }
        const std::size_t open = dynamic.find('[', at);
        const std::size_t close = dynamic.find(']', open);
        ASSERT_NE(close, std::string::npos);
        const std::string runPath = dynamic.substr(open + 1, close - open - 1);
        SCOPED_TRACE(std::string(program) + ": " + runPath);
        EXPECT_FALSE(runPath.empty());
        EXPECT_EQ(runPath.find("::"), std::string::npos);
        EXPECT_NE(runPath.front(), ':');
        EXPECT_NE(runPath.back(), ':');
    }
}

// The real runtime: the application sees the user's arguments and ends with its own status.
TEST(LauncherProcess, RunsTheApplicationWithTheUsersOptions)
{
    const struct {
        const char* option;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        { "--help", 0, "Usage: roamtrace [--home DIR]", "" },
        { "--version", 0, "roamtrace (RoamTrace) " ROAMTRACE_PROJECT_VERSION "\n", "" },
        { "--no-such-option", 2, "", "roamtrace: unknown option \"--no-such-option\"" },
    };
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    for (const auto& c : cases) {
        const Result r = launch(dir, { c.option }, LAUNCHER_PATH);
        EXPECT_EQ(r.status, c.status) << c.option << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.option << ": " << r.out;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.option << ": " << r.err;
    }
}

TEST(LauncherProcess, TheApplicationEndsThroughItsExitMenuItemAndSavesItsSettings)
{
    const roamtrace::test::ScratchDir scratch;
    const fs::path& dir = scratch.path();
    const Result r = launch(dir, { "--home", (dir / "home").string() }, LAUNCHER_PATH,
        { "QT_QPA_PLATFORM=offscreen", "IVU_CHOOSE_MENU_ITEM=Exit$x", "XDG_RUNTIME_DIR=" + dir.string() });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("no menu item"), std::string::npos) << r.err;
    // The first start shows the Options panel; leaving by Exit ends the panel loop there.
    const std::string settings = slurp(dir / "home" / "roamtrace.ini");
    EXPECT_NE(settings.find("Last=1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("TracerStatus="), std::string::npos) << settings;
}
