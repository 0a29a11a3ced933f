#include "runtime/ModemList.h"

#include "runtime/DBusManagedObjects.h"
#include "runtime/ModemPort.h"

#include <algorithm>

namespace ivu {

QList<ModemList::Modem> ModemList::modems(const QString& busAddress, int timeoutMs)
{
    const DBusManagedObjects::Objects objects =
        DBusManagedObjects::fetch(busAddress, QString::fromLatin1(ModemPort::SERVICE),
            QString::fromLatin1(ModemPort::MANAGER_PATH), timeoutMs, QStringLiteral("roamtrace-modem-list"));
    QList<Modem> found;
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
    std::sort(found.begin(), found.end(), [](const Modem& a, const Modem& b) { return a.number < b.number; });
    return found;
}

} // namespace ivu
