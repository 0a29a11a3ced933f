#include "runtime/ModemList.h"

#include "runtime/ModemPort.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <algorithm>
#include <atomic>

namespace ivu {

QList<ModemList::Modem> ModemList::modems(const QString& busAddress, int timeoutMs)
{
    static std::atomic<unsigned> asked{ 0 };
    const QString name = QStringLiteral("roamtrace-modem-list-%1").arg(asked++);
    QList<Modem> found;
    {
        const QDBusConnection bus = busAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
            : QDBusConnection::connectToBus(busAddress, name);
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(ModemPort::SERVICE),
                         QString::fromLatin1(ModemPort::MANAGER_PATH),
                         QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects")),
                QDBus::Block, timeoutMs);
        QMap<QDBusObjectPath, QMap<QString, QVariantMap>> objects;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
            reply.arguments().constFirst().userType() == qMetaTypeId<QDBusArgument>())
            reply.arguments().constFirst().value<QDBusArgument>() >> objects;
        const QString prefix = QString::fromLatin1(ModemPort::MODEM_PATH);
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            bool isNumber = false;
            const int n = it.key().path().startsWith(prefix) ? it.key().path().mid(prefix.size()).toInt(&isNumber) : -1;
            if (!isNumber || n < 0)
                continue;
            const QVariantMap modem = it->value(QString::fromLatin1(ModemPort::MODEM_INTERFACE));
            const auto location = it->constFind(QString::fromLatin1(ModemPort::LOCATION_INTERFACE));
            Modem m;
            m.number = n;
            m.model = modem.value(QStringLiteral("Model")).toString().trimmed();
            m.locked = modem.value(QStringLiteral("State")).toInt() == ModemPort::STATE_LOCKED;
            m.gnss = location != it->cend() &&
                (location->value(QStringLiteral("Capabilities")).toUInt() & ModemPort::SOURCE_GPS_NMEA) != 0;
            found << m;
        }
    }
    QDBusConnection::disconnectFromBus(name);
    std::sort(found.begin(), found.end(), [](const Modem& a, const Modem& b) { return a.number < b.number; });
    return found;
}

} // namespace ivu
