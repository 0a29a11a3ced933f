#pragma once

#include <QList>
#include <QString>

namespace ivu {

// The Bluetooth devices BlueZ knows (org.bluez on the system bus), for the port choice: their
// addresses, names and whether they are paired and offer the serial port profile, which a GPS
// receiver's NMEA comes over. Asked on the caller's thread, bounded by timeoutMs; without BlueZ
// there is none. Nothing is paired or connected here.
class BluetoothReceivers {
public:
    static constexpr const char* SERVICE = "org.bluez";
    static constexpr const char* DEVICE_INTERFACE = "org.bluez.Device1";
    static constexpr const char* SERIAL_PORT_UUID = "00001101-0000-1000-8000-00805f9b34fb";

    struct Device {
        QString address; // "AA:BB:CC:DD:EE:FF"
        QString name; // the alias the user gave, else the device's name, else its address
        bool paired = false;
        bool serial = false; // offers the serial port profile
    };

    // busAddress names a D-Bus bus (a test's); empty for the system bus.
    static QList<Device> devices(const QString& busAddress = {}, int timeoutMs = 500);
};

} // namespace ivu
