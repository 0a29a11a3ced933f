#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace ivu {

// Receives a modem's PropertiesChanged signals for ModemPort and hands the changes of the
// Location interface to its callback, on the thread the watcher lives in (the reading thread).
class ModemLocationWatcher : public QObject {
    Q_OBJECT
public:
    using Changes = std::function<void(const QVariantMap& changed)>;
    ModemLocationWatcher(QString interface, Changes onChanges)
        : myInterface(std::move(interface)), myChanges(std::move(onChanges))
    { }

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QString myInterface;
    Changes myChanges;
};

} // namespace ivu
