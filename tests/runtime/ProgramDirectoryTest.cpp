#include "runtime/ProgramDirectory.h"

#include "RuntimeTestApp.h"
#include "tests/support/ScratchDir.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ProgramDirectoryTest, OptionThenEnvironmentThenXdgAndCreatedOnFirstStart)
{
    const roamtrace::test::ScratchDir root;
    const QByteArray oldHome = qgetenv("ROAMTRACE_HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");

    qputenv("ROAMTRACE_HOME", roamtrace::test::qPath(root, QStringLiteral("env")).toUtf8());
    qputenv("XDG_DATA_HOME", roamtrace::test::qPath(root, QStringLiteral("xdg")).toUtf8());
    ASSERT_TRUE(ivu::ProgramDirectory::init(roamtrace::test::qPath(root, QStringLiteral("opt/deep"))));
    EXPECT_EQ(ivu::ProgramDirectory::path(), roamtrace::test::qPath(root, QStringLiteral("opt/deep")));
    EXPECT_TRUE(QDir(roamtrace::test::qPath(root, QStringLiteral("opt/deep"))).exists());

    ASSERT_TRUE(ivu::ProgramDirectory::init(QString()));
    EXPECT_EQ(ivu::ProgramDirectory::path(), roamtrace::test::qPath(root, QStringLiteral("env")));

    qunsetenv("ROAMTRACE_HOME");
    ASSERT_TRUE(ivu::ProgramDirectory::init(QString()));
    EXPECT_EQ(ivu::ProgramDirectory::path(), roamtrace::test::qPath(root, QStringLiteral("xdg/RoamTrace")));
    EXPECT_TRUE(QDir(ivu::ProgramDirectory::path()).exists());
    EXPECT_EQ(ivu::ProgramDirectory::join(QStringLiteral("roamtrace.ini")),
        roamtrace::test::qPath(root, QStringLiteral("xdg/RoamTrace/roamtrace.ini")));

    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("ROAMTRACE_HOME", oldHome);
    restore("XDG_DATA_HOME", oldXdg);
}

} // namespace
