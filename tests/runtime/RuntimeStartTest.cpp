#include "RuntimeTestApp.h"

#include "packaging/ArchiveWriter.h"
#include "packaging/CommandLine.h"
#include "packaging/ResourceModule.h"
#include "packaging/ResourceTableWriter.h"
#include "runtime/ApplicationArchive.h"
#include "runtime/Images.h"
#include "runtime/MainClasses.h"
#include "runtime/RuntimeStart.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the started class saw.
std::vector<std::string> seenArguments;
QSize seenImageSize;

int recordingMain(int argc, char** argv)
{
    seenArguments.assign(argv, argv + argc);
    seenImageSize = ivu::Images::pixmap(QStringLiteral("res/probe.png")).size();
    return 7;
}

std::vector<std::uint8_t> pngBytes(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return { bytes.begin(), bytes.end() };
}

// A launcher's module holding an archive "TESTV2" with one image.
class RuntimeStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtimeTestApp();
        roamtrace::packaging::ArchiveWriter archive;
        ASSERT_TRUE(archive.add("res/probe.png", pngBytes({ 5, 3 })));
        roamtrace::packaging::ResourceTableWriter table;
        ASSERT_TRUE(table.add("IVUFILE", "TESTV2", archive.build()));
        resources = table.build();
        module.resources = resources.data();
        module.resourcesSize = resources.size();
        module.executablePath = "/opt/rt/bin/roamtrace";
        ivu::MainClasses::add("test.Recording", &recordingMain);
        seenArguments.clear();
        seenImageSize = {};
    }
    void TearDown() override
    {
        // The other tests of this program read the build's archive.
        QString error;
        EXPECT_TRUE(ivu::ApplicationArchive::openFile(QStringLiteral(ROAMTRACE_BINARY_DIR "/RoamTraceV2.ivu"), error))
            << error.toStdString();
    }

    int start(const char16_t* commandLine)
    {
        testing::internal::CaptureStderr();
        const int status = ivu::RuntimeStart::run(commandLine, &module);
        err = testing::internal::GetCapturedStderr();
        return status;
    }

    std::vector<std::uint8_t> resources;
    roamtrace::packaging::ResourceModule module;
    std::string err;
};

TEST_F(RuntimeStartTest, RunsTheNamedClassWithTheUserArgumentsAndTheModulesArchive)
{
    EXPECT_EQ(start(u"/x true test.Recording \"TestV2.ivu\"  --home \"My Maps\" --capture"), 7);
    EXPECT_EQ(err, "");
    EXPECT_EQ(seenArguments, (std::vector<std::string>{ "/opt/rt/bin/roamtrace", "--home", "My Maps", "--capture" }));
    EXPECT_EQ(seenImageSize, QSize(5, 3));
}

TEST_F(RuntimeStartTest, RefusesWhatItCannotStartWithAMessageAndStatusOne)
{
    const std::pair<const char16_t*, const char*> cases[] = {
        { u"/x true no.Such \"TestV2.ivu\" ", "roamtrace: no main class no.Such in the runtime\n" },
        { u"/x true test.Recording \"Other.ivu\" ",
            "roamtrace: cannot read the application archive: no archive resource Other\n" },
        { u"/x true", "roamtrace: the runtime's command line names no main class and archive\n" },
    };
    for (const auto& [line, message] : cases) {
        EXPECT_EQ(start(line), 1) << message;
        EXPECT_EQ(err, message);
        EXPECT_TRUE(seenArguments.empty()) << message;
    }
}

TEST_F(RuntimeStartTest, AModuleHandleThatIsNotTheLaunchersIsRefused)
{
    int notAModule = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ivu::RuntimeStart::run(u"/x true test.Recording \"TestV2.ivu\" ", &notAModule), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not a RoamTrace module handle"), std::string::npos);
    EXPECT_TRUE(seenArguments.empty());
}

} // namespace
