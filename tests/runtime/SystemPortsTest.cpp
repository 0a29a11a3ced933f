#include "runtime/SystemPorts.h"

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

TEST(SystemPortsTest, CharacterDevicesOnlyByIdFirstAndAUsualNameWhenThereIsNone)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir empty;
    // A regular file with a port's name is no port.
    QFile fake(roamtrace::test::qPath(empty, QStringLiteral("ttyUSB3")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.close();
    EXPECT_TRUE(ivu::SystemPorts::ports(roamtrace::test::qPath(empty)).isEmpty());
    EXPECT_EQ(ivu::SystemPorts::firstPort(roamtrace::test::qPath(empty)),
        roamtrace::test::qPath(empty) + QStringLiteral("/ttyUSB0"));

    const QStringList ports = ivu::SystemPorts::ports();
    bool pastById = false;
    for (const QString& p : ports) {
        EXPECT_FALSE(QFileInfo(p).isFile()) << p.toStdString();
        const bool byId = p.startsWith(QStringLiteral("/dev/serial/by-id/"));
        EXPECT_FALSE(byId && pastById) << p.toStdString(); // by-id names come first
        pastById = pastById || !byId;
    }
    if (!ports.isEmpty()) {
        EXPECT_EQ(ivu::SystemPorts::firstPort(), ports.constFirst());
    }
}

} // namespace
