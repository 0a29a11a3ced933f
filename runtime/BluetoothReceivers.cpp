#include "runtime/BluetoothReceivers.h"

#include "runtime/DBusManagedObjects.h"

namespace ivu {

QList<BluetoothReceivers::Device> BluetoothReceivers::devices(const QString& busAddress, int timeoutMs)
{
    const DBusManagedObjects::Objects objects = DBusManagedObjects::fetch(busAddress, QString::fromLatin1(SERVICE),
        QStringLiteral("/"), timeoutMs, QStringLiteral("roamtrace-bluetooth"));
    QList<Device> found;
    for (const auto& interfaces : objects) {
        const auto device = interfaces.constFind(QString::fromLatin1(DEVICE_INTERFACE));
        if (device == interfaces.cend())
            continue;
        Device d;
        d.address = device->value(QStringLiteral("Address")).toString().toUpper();
        if (d.address.isEmpty())
            continue;
        d.name = device->value(QStringLiteral("Alias")).toString().trimmed();
        if (d.name.isEmpty())
            d.name = device->value(QStringLiteral("Name")).toString().trimmed();
        if (d.name.isEmpty())
            d.name = d.address;
        d.paired = device->value(QStringLiteral("Paired")).toBool();
        d.serial = device->value(QStringLiteral("UUIDs"))
                       .toStringList()
                       .contains(QString::fromLatin1(SERIAL_PORT_UUID), Qt::CaseInsensitive);
        found << d;
    }
    return found;
}

} // namespace ivu
