#include "runtime/BluetoothReceivers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <atomic>

namespace ivu {

QList<BluetoothReceivers::Device> BluetoothReceivers::devices(const QString& busAddress, int timeoutMs)
{
    static std::atomic<unsigned> asked{ 0 };
    const QString name = QStringLiteral("roamtrace-bluetooth-%1").arg(asked++);
    QList<Device> found;
    {
        const QDBusConnection bus = busAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
            : QDBusConnection::connectToBus(busAddress, name);
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QStringLiteral("/"),
                         QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects")),
                QDBus::Block, timeoutMs);
        QMap<QDBusObjectPath, QMap<QString, QVariantMap>> objects;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
            reply.arguments().constFirst().userType() == qMetaTypeId<QDBusArgument>())
            reply.arguments().constFirst().value<QDBusArgument>() >> objects;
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
    }
    QDBusConnection::disconnectFromBus(name);
    return found;
}

} // namespace ivu
