#include "launcher/Launcher.h"
#include "launcher/TextRegistry.h"
#include "packaging/ApplicationPackage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace roamtrace::launcher;
using roamtrace::packaging::IvuMainFunction;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Call {
    int count = 0;
    void* instance = nullptr;
    void* previous = nullptr;
    std::u16string commandLine;
    int showCode = 0;
    void* module = nullptr;
    void* runtime = nullptr;
};
Call lastCall;

int recordingIvuMain(void* instance, void* previous, char16_t* commandLine, int showCode, void* module, void* runtime)
{
    lastCall.count++;
    lastCall.instance = instance;
    lastCall.previous = previous;
    lastCall.commandLine = commandLine;
    lastCall.showCode = showCode;
    lastCall.module = module;
    lastCall.runtime = runtime;
    return 7;
}

class FakePlatform : public Platform {
public:
    std::optional<Bytes> resource = Bytes(roamtrace::packaging::ApplicationPackage::COMMAND_LINE.begin(),
        roamtrace::packaging::ApplicationPackage::COMMAND_LINE.end());
    std::map<std::string, bool> libraries; // loadable name or path -> exports IvuMain
    std::optional<std::string> registry;
    std::vector<std::string> loads;
    int registryReads = 0;
    std::vector<std::pair<std::string, std::string>> messages;
    int module = 0;

    void* moduleHandle() override { return &module; }
    std::optional<std::span<const std::uint8_t>> findResource(std::string_view type, std::string_view name) override
    {
        if (!resource || type != "Text" || name != "CommandLine")
            return std::nullopt;
        return std::span<const std::uint8_t>(*resource);
    }
    void* loadLibrary(const char* nameOrPath, std::string& error) override
    {
        loads.emplace_back(nameOrPath);
        const auto found = libraries.find(nameOrPath);
        if (found == libraries.end()) {
            error = std::string(nameOrPath) + ": cannot open shared object file";
            return nullptr;
        }
        return &found->second;
    }
    IvuMainFunction findEntry(void* library, const char* name) override
    {
        return std::string(name) == "IvuMain" && *static_cast<bool*>(library) ? recordingIvuMain : nullptr;
    }
    std::optional<std::string> registryDefaultValue(std::string_view keyPath) override
    {
        EXPECT_EQ(keyPath, "IvuFile10\\DLL");
        ++registryReads;
        return registry;
    }
    void showMessage(std::string_view text, std::string_view caption) override { messages.emplace_back(text, caption); }
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lastCall = Call{};
        platform.libraries["libivu.so"] = true;
    }
    int run(std::vector<std::string_view> arguments = {}) { return launcher.run(arguments); }

    FakePlatform platform;
    Launcher launcher{ platform };
};

} // namespace

TEST_F(LauncherTest, PassesTheStoredCommandLineAndItsHandlesToIvuMain)
{
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(lastCall.count, 1);
    // 52 characters with their own trailing blank, and the added blank.
    EXPECT_EQ(lastCall.commandLine, u"/x true roamtrace.MainApplication \"RoamTraceV2.ivu\"  ");
    EXPECT_EQ(lastCall.commandLine.size(), 53u);
    EXPECT_EQ(lastCall.module, &platform.module);
    EXPECT_EQ(lastCall.instance, &platform.module);
    EXPECT_EQ(lastCall.previous, nullptr);
    EXPECT_EQ(lastCall.runtime, &platform.libraries["libivu.so"]);
    EXPECT_EQ(std::u16string(launcher.commandLine()), lastCall.commandLine);
    // Found by plain name: the registry is not consulted.
    EXPECT_EQ(platform.loads, std::vector<std::string>{ "libivu.so" });
    EXPECT_EQ(platform.registryReads, 0);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(LauncherTest, AssemblesTheCommandLineFromResourceAndArguments)
{
    struct Case {
        std::string resource;
        std::vector<std::string_view> arguments;
        std::u16string expected;
    };
    const Case cases[] = {
        { "", {}, u" " },
        { "", { "--home", "/data" }, u" --home /data" },
        { "run\r\nlater", { "a" }, u"run a" },
        { "run\nlater", {}, u"run " },
        { std::string("run\0later", 9), {}, u"run " },
        { "caf\xe9 \xff", {}, u"caf\u00e9 \u00ff " }, // bytes read as Latin-1
        { "x", { "two words", "K\xc3\xa4rnten" }, u"x \"two words\" K\u00e4rnten" },
        { std::string(300, 'a'), { "z" }, std::u16string(255, u'a') + u" z" },
    };
    for (const Case& c : cases) {
        platform.resource = Bytes(c.resource.begin(), c.resource.end());
        lastCall = Call{};
        EXPECT_EQ(run(c.arguments), 0);
        EXPECT_EQ(lastCall.commandLine, c.expected) << c.resource;
    }
}

TEST_F(LauncherTest, RefusesACommandLineThatWouldPassTheBuffer)
{
    platform.resource = Bytes(255, 'a');
    // 255 + blank + 767 units + NUL fill the 1024 units exactly.
    const std::string fits(767, 'b');
    EXPECT_EQ(run({ fits }), 0);
    EXPECT_EQ(lastCall.commandLine.size(), 1023u);

    lastCall = Call{};
    const std::string tooLong(768, 'b');
    EXPECT_EQ(run({ tooLong }), 1);
    EXPECT_EQ(lastCall.count, 0);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].second, Launcher::TOO_LONG_CAPTION);
    EXPECT_EQ(launcher.commandLine()[0], u'\0');
}

TEST_F(LauncherTest, ShowsEachFailureWithItsTextAndCaption)
{
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        { "no resource", [](FakePlatform& p) { p.resource.reset(); }, "Could not find CommandLine/Text resource.",
            "Error loading resource" },
        // The loader's reason follows the known first line.
        { "no runtime, no key", [](FakePlatform& p) { p.libraries.clear(); },
            "Could not find DLL: Ivu.DLL\nlibivu.so: cannot open shared object file", "Error Loading DLL" },
        { "key with an empty value",
            [](FakePlatform& p) {
                p.libraries.clear();
                p.registry = "";
            },
            "Could not find DLL: Ivu.DLL\nlibivu.so: cannot open shared object file", "Error Loading DLL" },
        { "key naming a missing file",
            [](FakePlatform& p) {
                p.libraries.clear();
                p.registry = "/opt/ivu/libivu.so";
            },
            "Could not find DLL: Ivu.DLL\nlibivu.so: cannot open shared object file; /opt/ivu/libivu.so: cannot open "
            "shared object file",
            "Error Loading DLL" },
        { "key with only a quote",
            [](FakePlatform& p) {
                p.libraries.clear();
                p.registry = "\"";
            },
            "Could not find DLL: Ivu.DLL\nlibivu.so: cannot open shared object file", "Error Loading DLL" },
        { "no IvuMain", [](FakePlatform& p) { p.libraries["libivu.so"] = false; },
            "Could not find DLL entry routine \"IvuMain\"", "Error Starting DLL" },
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        fake.libraries["libivu.so"] = true;
        c.arrange(fake);
        lastCall = Call{};
        Launcher failing(fake);
        EXPECT_EQ(failing.run({}), 1) << c.what;
        ASSERT_EQ(fake.messages.size(), 1u) << c.what;
        EXPECT_EQ(fake.messages[0].first, c.text) << c.what;
        EXPECT_EQ(fake.messages[0].second, c.caption) << c.what;
        EXPECT_EQ(lastCall.count, 0) << c.what;
        // The dynamic loader takes "" for the executable itself: never asked for it.
        for (const std::string& load : fake.loads)
            EXPECT_FALSE(load.empty()) << c.what;
    }
}

TEST_F(LauncherTest, LoadsTheRegistryPathWithTheQuoteRule)
{
    const std::pair<std::string, std::string> cases[] = {
        { "/opt/ivu/libivu.so", "/opt/ivu/libivu.so" }, { "\"/opt/my ivu/libivu.so\"", "/opt/my ivu/libivu.so" },
        { "\"/opt/ivu/libivu.so2", "/opt/ivu/libivu.so" }, // a leading quote always costs the last character
        { std::string(300, 'p'), std::string(255, 'p') }, // at most 255 characters are read
    };
    for (const auto& [value, loaded] : cases) {
        FakePlatform fake;
        fake.registry = value;
        fake.libraries[loaded] = true;
        lastCall = Call{};
        Launcher launcherFromRegistry(fake);
        EXPECT_EQ(launcherFromRegistry.run({}), 0) << value;
        EXPECT_EQ(fake.loads, (std::vector<std::string>{ "libivu.so", loaded })) << value;
        EXPECT_EQ(lastCall.count, 1) << value;
        EXPECT_EQ(lastCall.runtime, &fake.libraries[loaded]);
    }
}
