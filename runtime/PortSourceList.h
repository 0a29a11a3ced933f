#pragma once

#include "runtime/BluetoothReceivers.h"
#include "runtime/ModemList.h"
#include "runtime/RfcommBindings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace ivu {

// The GPS sources this machine offers, for the port choice, each by a name the user knows:
// serial ports with their USB names, Bluetooth receivers by BlueZ's names (bound as
// /dev/rfcommN, or paired and offered with the command that binds them: nothing is paired or
// bound here), the modems ModemManager reads, a gpsd on this machine. Any other port or address
// is typed.
class PortSourceList {
public:
    struct Source {
        QString port; // the port name to use: "/dev/ttyACM0", "modem://0", "gpsd://localhost:2947"
        QString label; // what the list shows: "/dev/ttyACM0 (u-blox 7 - GPS/GNSS Receiver)"
        QString advice; // what must be done first (the command that binds a receiver), else empty
        bool operator==(const Source&) const = default;
    };

    // What the machine has, as its parts tell it.
    struct Machine {
        QStringList serialPorts; // device paths, in the order to show them
        QHash<QString, QString> usbNames; // by the device's path (the target of a by-id link)
        QList<RfcommBindings::Binding> rfcomm;
        QList<BluetoothReceivers::Device> bluetooth;
        QList<ModemList::Modem> modems;
        bool gpsd = false; // a gpsd greets on localhost:2947
    };

    // Asks the system: the device directory, Qt's serial ports, the kernel's RFCOMM bindings, and
    // on the D-Bus of busAddress (empty: the system bus) BlueZ and ModemManager, briefly each.
    static Machine look(const QString& busAddress = {});
    static QList<Source> sources(const Machine& machine);
};

} // namespace ivu
