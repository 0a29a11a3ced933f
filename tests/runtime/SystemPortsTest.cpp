#include "runtime/SystemPorts.h"

#include "RuntimeTestApp.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(SystemPortsTest, CharacterDevicesOnlyByIdFirstAndAUsualNameWhenThereIsNone)
{
    runtimeTestApp();
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // A regular file with a port's name is no port.
    QFile fake(empty.filePath(QStringLiteral("ttyUSB3")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.close();
    EXPECT_TRUE(ivu::SystemPorts::ports(empty.path()).isEmpty());
    EXPECT_EQ(ivu::SystemPorts::firstPort(empty.path()), empty.path() + QStringLiteral("/ttyUSB0"));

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
