#pragma once

#include <QList>
#include <QString>

namespace ivu {

// The RFCOMM serial ports the kernel has bound (what `rfcomm` lists): /dev/rfcommN and the
// Bluetooth address of the device it is bound to. The kernel tells them through the
// RFCOMMGETDEVLIST request on a Bluetooth socket; neither /sys nor the device node carries the
// address. A system without Bluetooth has none.
class RfcommBindings {
public:
    struct Binding {
        int id = 0; // N of /dev/rfcommN
        QString address; // "AA:BB:CC:DD:EE:FF"
        int channel = 0;
    };
    static QList<Binding> bindings();
};

} // namespace ivu
