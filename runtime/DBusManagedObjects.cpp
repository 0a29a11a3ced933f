#include "runtime/DBusManagedObjects.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>

namespace ivu {

DBusManagedObjects::Objects DBusManagedObjects::fetch(const QString& busAddress, const QString& service,
    const QString& path, int timeoutMs, const QString& connectionName)
{
    // Every connection has a name of its own: two lists may be asked at once.
    static std::atomic<unsigned> asked{ 0 };
    const QString name = QStringLiteral("%1-%2").arg(connectionName).arg(asked++);
    Objects objects;
    {
        const QDBusConnection bus = busAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
            : QDBusConnection::connectToBus(busAddress, name);
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                         QStringLiteral("GetManagedObjects")),
                QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
            reply.arguments().constFirst().userType() == qMetaTypeId<QDBusArgument>())
            reply.arguments().constFirst().value<QDBusArgument>() >> objects;
    }
    QDBusConnection::disconnectFromBus(name);
    return objects;
}

} // namespace ivu
