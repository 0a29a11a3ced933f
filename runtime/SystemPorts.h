#pragma once

#include <QString>
#include <QStringList>

namespace ivu {

// The serial ports the system has, by the names a user would pick: the stable names under
// /dev/serial/by-id first, then USB adapters (ttyUSB), USB modems (ttyACM), Bluetooth (rfcomm)
// and built-in ports (ttyS), each kind in number order. Only character devices are listed.
class SystemPorts {
public:
    // devDir is the device directory, "/dev" but for tests.
    static QStringList ports(const QString& devDir = QStringLiteral("/dev"));
    // The first of ports(), or "/dev/ttyUSB0" (the usual name of a USB receiver) when the system
    // has none.
    static QString firstPort(const QString& devDir = QStringLiteral("/dev"));
};

} // namespace ivu
