#include "runtime/ModemLocationWatcher.h"

namespace ivu {

void ModemLocationWatcher::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    Q_UNUSED(invalidated); // ModemManager sends the values themselves
    if (interface == myInterface && myChanges)
        myChanges(changed);
}

} // namespace ivu
