#pragma once

#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace ivu {

// The objects a D-Bus service manages (org.freedesktop.DBus.ObjectManager), each with its
// interfaces and their properties: how BlueZ and ModemManager list their devices. Asked on the
// caller's thread over a connection of its own, closed before the call returns, so that a list
// asked from a worker thread shares nothing with the application's bus.
class DBusManagedObjects {
public:
    using Objects = QMap<QDBusObjectPath, QMap<QString, QVariantMap>>;

    // The service's objects under path, within timeoutMs; none when the service is absent or
    // its reply is not an object list. busAddress names a D-Bus bus (a test's); empty for the
    // system bus. connectionName prefixes the private connection's name.
    static Objects fetch(const QString& busAddress, const QString& service, const QString& path, int timeoutMs,
        const QString& connectionName);
};

} // namespace ivu
