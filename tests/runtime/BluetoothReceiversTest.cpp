#include "runtime/BluetoothReceivers.h"

#include "RuntimeTestApp.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ivu::BluetoothReceivers;

std::string listed(const QList<BluetoothReceivers::Device>& devices)
{
    QStringList lines;
    for (const auto& d : devices)
        lines << d.address + QLatin1Char(' ') + d.name + (d.paired ? QStringLiteral(" paired") : QString()) +
                (d.serial ? QStringLiteral(" serial") : QString());
    lines.sort();
    return lines.join(QLatin1Char('\n')).toStdString();
}

// BlueZ (python-dbusmock's bluez5 template) knows a paired GPS puck with the serial port
// profile, a paired headset without it and a puck nearby that is not paired.
TEST(BluetoothReceiversTest, ReadsBlueZsDevices)
{
    runtimeTestApp();
    const roamtrace::test::ScratchDir scratch;
    roamtrace::testing::PrivateDbus bus(scratch.path());
    EXPECT_TRUE(listed(BluetoothReceivers::devices(QString::fromStdString(bus.address()))).empty());
    bus.startMock("bluez5", "", "bluez-mock.txt");
    const std::string mock = "-d org.bluez -o / -m org.bluez.Mock.";
    ASSERT_TRUE(roamtrace::testing::PrivateDbus::waitUntil([&] { return bus.gdbus(mock + "AddAdapter hci0 phone"); }));
    struct Device {
        const char* address;
        const char* name;
        bool paired;
        bool serial;
    };
    const Device devices[] = { { "00:1C:88:30:9B:4D", "Garmin GLO", true, true },
        { "AA:BB:CC:DD:EE:01", "Headset", true, false }, { "00:1B:C1:07:2A:11", "Qstarz 818XT", false, true } };
    for (const Device& d : devices) {
        ASSERT_TRUE(bus.gdbus(mock + "AddDevice hci0 " + d.address + " '" + d.name + "'"));
        if (d.paired) {
            ASSERT_TRUE(bus.gdbus(mock + "PairDevice hci0 " + d.address + " 0"));
        }
        std::string path = std::string("/org/bluez/hci0/dev_") + d.address;
        std::replace(path.begin(), path.end(), ':', '_');
        ASSERT_TRUE(bus.gdbus("-d org.bluez -o " + path +
            " -m org.freedesktop.DBus.Mock.UpdateProperties org.bluez.Device1 \"{'UUIDs': <@as " +
            (d.serial ? "['00001101-0000-1000-8000-00805f9b34fb', '0000110a-0000-1000-8000-00805f9b34fb']" : "[]") +
            ">}\""));
    }
    EXPECT_EQ(listed(BluetoothReceivers::devices(QString::fromStdString(bus.address()))),
        "00:1B:C1:07:2A:11 Qstarz 818XT serial\n"
        "00:1C:88:30:9B:4D Garmin GLO paired serial\n"
        "AA:BB:CC:DD:EE:01 Headset paired");
}

} // namespace
