#include "runtime/PortSourceList.h"

#include <gtest/gtest.h>

namespace {

using ivu::PortSourceList;
using Source = PortSourceList::Source;

std::string shown(const QList<Source>& sources)
{
    std::string out;
    for (const Source& s : sources)
        out += (s.port + QStringLiteral(" | ") + s.label + QStringLiteral(" | ") + s.advice + QLatin1Char('\n'))
                   .toStdString();
    return out;
}

// What the machine has becomes one list, each source by the name its user knows it by.
TEST(PortSourceListTest, NamesEverySourceTheMachineHas)
{
    const QString glo = QStringLiteral("00:1C:88:30:9B:4D");
    const QString qstarz = QStringLiteral("00:1B:C1:07:2A:11");
    struct Case {
        const char* what;
        PortSourceList::Machine machine;
        const char* listed;
    };
    PortSourceList::Machine usb;
    usb.serialPorts = { QStringLiteral("/dev/ttyACM0"), QStringLiteral("/dev/ttyS0") };
    usb.usbNames = { { QStringLiteral("/dev/ttyACM0"), QStringLiteral("u-blox AG u-blox 7 - GPS/GNSS Receiver") } };

    PortSourceList::Machine bound;
    bound.serialPorts = { QStringLiteral("/dev/rfcomm0"), QStringLiteral("/dev/rfcomm1") };
    bound.rfcomm = { { 0, glo, 1 }, { 1, QStringLiteral("11:22:33:44:55:66"), 1 } };
    bound.bluetooth = { { glo, QStringLiteral("Garmin GLO"), true, true } };

    PortSourceList::Machine paired;
    paired.serialPorts = { QStringLiteral("/dev/rfcomm0") };
    paired.rfcomm = { { 0, glo, 1 } };
    paired.bluetooth = { { glo, QStringLiteral("Garmin GLO"), true, true },
        { qstarz, QStringLiteral("Qstarz 818XT"), true, true },
        { QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("Headset"), true, false },
        { QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("Stranger's puck"), false, true } };

    PortSourceList::Machine phone;
    phone.modems = { { 0, QStringLiteral("QUECTEL Mobile Broadband Module"), true, false },
        { 1, QStringLiteral("Data stick"), false, false }, { 2, QString(), false, true } };
    phone.gpsd = true;

    const Case cases[] = {
        { "nothing at all", {}, "" },
        { "a USB receiver by its name, a built-in port by its path", usb,
            "/dev/ttyACM0 | /dev/ttyACM0 (u-blox AG u-blox 7 - GPS/GNSS Receiver) | \n/dev/ttyS0 | /dev/ttyS0 | \n" },
        { "bound Bluetooth ports by BlueZ's name, else the address", bound,
            "/dev/rfcomm0 | /dev/rfcomm0 (Garmin GLO) | \n/dev/rfcomm1 | /dev/rfcomm1 (11:22:33:44:55:66) | \n" },
        { "a paired serial receiver not bound gets the command and the next free number; a headset "
          "and an unpaired device are left out",
            paired,
            "/dev/rfcomm0 | /dev/rfcomm0 (Garmin GLO) | \n"
            "/dev/rfcomm1 | Qstarz 818XT (not bound) | Bind it first, as root: rfcomm bind 1 00:1B:C1:07:2A:11\n" },
        { "modems with GNSS, a locked one with what to do, a gpsd here", phone,
            "modem://0 | modem://0 (QUECTEL Mobile Broadband Module) | \n"
            "modem://2 | modem://2 (modem) | The modem is locked: enter the SIM PIN\n"
            "gpsd://localhost:2947 | gpsd://localhost:2947 (gpsd on this machine) | \n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(PortSourceList::sources(c.machine)), c.listed);
    }
}

} // namespace
