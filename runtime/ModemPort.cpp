#include "runtime/ModemPort.h"

#include "roamtrace/gpsutils/receiver/ModemPortName.h"
#include "runtime/ModemLocationWatcher.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

namespace ivu {

using roamtrace::gpsutils::GPSPort;
using roamtrace::gpsutils::ModemPortName;

namespace {

const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString OBJECT_MANAGER = QStringLiteral("org.freedesktop.DBus.ObjectManager");
// SLOT()'s form ("1" marks a slot), written out so that no formatting can space its signature.
const char* const CHANGED_SLOT = "1propertiesChanged(QString,QVariantMap,QStringList)";

bool isNotRunning(const QString& errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool isRefused(const QString& errorName)
{
    // ModemManager's own word for a polkit refusal, and the bus's.
    return errorName.endsWith(QLatin1String(".Unauthorized")) ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.AccessDenied") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.AuthFailed");
}

// The NMEA trace string of a Location value (a{uv}, keyed by source), empty when it has none.
QString nmeaOf(QVariant value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::MapType)
        return {};
    QString nmea;
    argument.beginMap();
    while (!argument.atEnd()) {
        uint source = 0;
        QDBusVariant item;
        argument.beginMapEntry();
        argument >> source >> item;
        argument.endMapEntry();
        if (source == ModemPort::SOURCE_GPS_NMEA && item.variant().userType() == QMetaType::QString)
            nmea = item.variant().toString();
    }
    argument.endMap();
    return nmea;
}

} // namespace

ModemPort::ModemPort(std::string portName, QString busAddress)
    : myName(std::move(portName)), myBusAddress(std::move(busAddress))
{ }

ModemPort::~ModemPort()
{
    close();
}

roamtrace::gpsutils::SerialGPSConnection::PortMaker ModemPort::maker(QString busAddress)
{
    return [busAddress](const roamtrace::gpsutils::SerialPortOptions& o) {
        return std::make_unique<ModemPort>(o.name, busAddress);
    };
}

std::string ModemPort::said(const QString& errorName, const QString& message, const std::string& doing) const
{
    if (isRefused(errorName))
        return myName +
            ": permission denied: ModemManager sets up a modem's location only for users allowed the "
            "polkit action " +
            POLKIT_ACTION + " (" + message.toStdString() + ")";
    if (isNotRunning(errorName))
        return myName + ": ModemManager is not running (nothing answers as " + SERVICE + " on the system bus)";
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))
        return myName + ": " + myModem + " has gone";
    if (errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return myName + ": ModemManager does not answer (" + message.toStdString() + ")";
    return myName + ": " + doing + ": " + message.toStdString();
}

bool ModemPort::connectBus(std::string& error)
{
    static std::atomic<unsigned> opened{ 0 };
    myConnectionName = QStringLiteral("roamtrace-modem-%1").arg(opened++);
    myBus = std::make_unique<QDBusConnection>(myBusAddress.isEmpty()
            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, myConnectionName)
            : QDBusConnection::connectToBus(myBusAddress, myConnectionName));
    if (!myBus->isConnected()) {
        error = myName + ": cannot reach the system D-Bus: " + myBus->lastError().message().toStdString();
        return false;
    }
    return true;
}

bool ModemPort::findModem(QMap<QString, QVariantMap>& found, std::string& error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(MANAGER_PATH),
        OBJECT_MANAGER, QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = myBus->call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = said(reply.errorName(), reply.errorMessage(), "ModemManager cannot list its modems");
        return false;
    }
    QMap<QDBusObjectPath, QMap<QString, QVariantMap>> objects;
    if (reply.arguments().size() == 1 && reply.arguments().constFirst().userType() == qMetaTypeId<QDBusArgument>())
        reply.arguments().constFirst().value<QDBusArgument>() >> objects;
    // The modems by number, as mmcli numbers them.
    std::map<int, QString> modems;
    const QString prefix = QString::fromLatin1(MODEM_PATH);
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QString path = it.key().path();
        bool isNumber = false;
        const int n = path.startsWith(prefix) ? path.mid(prefix.size()).toInt(&isNumber) : -1;
        if (isNumber && n >= 0)
            modems.emplace(n, path);
    }
    const auto wanted = ModemPortName::parse(myName);
    if (modems.empty()) {
        error = myName + ": ModemManager finds no modem";
        return false;
    }
    const auto modem = wanted->index ? modems.find(*wanted->index) : modems.begin();
    if (modem == modems.end()) {
        std::string known;
        for (const auto& [n, path] : modems)
            known += (known.empty() ? "" : ", ") + std::to_string(n);
        error = myName + ": ModemManager has no modem " + std::to_string(*wanted->index) + " (it has " + known + ")";
        return false;
    }
    myModemPath = modem->second;
    myModem = "modem " + std::to_string(modem->first);
    found = objects.value(QDBusObjectPath(myModemPath));

    const QVariantMap state = found.value(QString::fromLatin1(MODEM_INTERFACE));
    const int s = state.value(QStringLiteral("State"), 0).toInt();
    if (s == STATE_LOCKED) {
        error = myName + ": the modem is locked: enter the SIM PIN";
        return false;
    }
    if (s == STATE_FAILED) {
        const int why = state.value(QStringLiteral("StateFailedReason"), 0).toInt();
        error = myName +
            (why == FAILED_SIM_MISSING ? ": the modem has no SIM card, without which ModemManager offers no GNSS"
                    : why == FAILED_SIM_ERROR
                    ? ": the modem's SIM card fails, and without one ModemManager offers no GNSS"
                    : ": the modem has failed (ModemManager says so of its state)");
        return false;
    }
    const auto location = found.constFind(QString::fromLatin1(LOCATION_INTERFACE));
    if (location == found.cend() || (location->value(QStringLiteral("Capabilities")).toUInt() & SOURCE_GPS_NMEA) == 0) {
        error = myName + ": this modem has no GNSS";
        return false;
    }
    return true;
}

bool ModemPort::callLocation(const QString& method, const QVariantList& arguments, std::string& error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(SERVICE), myModemPath, QString::fromLatin1(LOCATION_INTERFACE), method);
    call.setArguments(arguments);
    const QDBusMessage reply = myBus->call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        error = said(reply.errorName(), reply.errorMessage(), "ModemManager refuses " + method.toStdString());
        return false;
    }
    return true;
}

QVariant ModemPort::locationProperty(const QString& name, std::string& error)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), myModemPath, PROPERTIES, QStringLiteral("Get"));
    call << QString::fromLatin1(LOCATION_INTERFACE) << name;
    const QDBusMessage reply = myBus->call(call, QDBus::Block, CALL_TIMEOUT_MS);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        error = said(reply.errorName(), reply.errorMessage(), "cannot read the modem's " + name.toStdString());
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

bool ModemPort::enableGnss(const QVariantMap& location, std::string& error)
{
    Settings before;
    before.enabled = location.value(QStringLiteral("Enabled")).toUInt();
    before.signalling = location.value(QStringLiteral("SignalsLocation")).toBool();
    before.rate = location.value(QStringLiteral("GpsRefreshRate")).toUInt();
    const unsigned capabilities = location.value(QStringLiteral("Capabilities")).toUInt();
    const unsigned sources = before.enabled | SOURCE_GPS_NMEA | (capabilities & SOURCE_GPS_RAW);

    // Listening first, so that no update after the setup is missed.
    myWatcher = std::make_unique<ModemLocationWatcher>(
        QString::fromLatin1(LOCATION_INTERFACE), [this](const QVariantMap& changed) { onChanges(changed); });
    if (!myBus->connect(QString::fromLatin1(SERVICE), myModemPath, PROPERTIES, QStringLiteral("PropertiesChanged"),
            myWatcher.get(), CHANGED_SLOT)) {
        error = myName + ": cannot listen to " + myModem + ": " + myBus->lastError().message().toStdString();
        return false;
    }
    if (sources != before.enabled || !before.signalling) {
        if (!callLocation(QStringLiteral("Setup"), { QVariant::fromValue(sources), QVariant(true) }, error))
            return false;
    }
    myPrevious = before;
    if (before.rate != REFRESH_RATE_S &&
        !callLocation(QStringLiteral("SetGpsRefreshRate"), { QVariant::fromValue(REFRESH_RATE_S) }, error))
        return false;
    // What the modem holds already; updates come as signals.
    std::string why;
    if (const QVariant now = locationProperty(QStringLiteral("Location"), why); now.isValid())
        takeLocation(now);
    return true;
}

bool ModemPort::open(std::string& error)
{
    close();
    myInterrupted = false;
    if (!ModemPortName::parse(myName)) {
        error = myName + ": not a modem's name (modem:// or modem://N)";
        return false;
    }
    if (QCoreApplication::instance() == nullptr) {
        error = myName + ": reading a modem needs the program's Qt application";
        return false;
    }
    // The loop first: it gives this thread the event dispatcher that the timer and signals need.
    myLoop = std::make_unique<QEventLoop>();
    mySlice = std::make_unique<QTimer>();
    mySlice->setSingleShot(true);
    QMap<QString, QVariantMap> interfaces;
    if (!connectBus(error) || !findModem(interfaces, error) ||
        !enableGnss(interfaces.value(QString::fromLatin1(LOCATION_INTERFACE)), error)) {
        close();
        return false;
    }
    return true;
}

void ModemPort::takeLocation(const QVariant& location)
{
    const QString nmea = nmeaOf(location);
    if (!nmea.isEmpty())
        myTraces.take(nmea.toStdString(), myPending);
}

void ModemPort::onChanges(const QVariantMap& changed)
{
    if (const auto location = changed.constFind(QStringLiteral("Location")); location != changed.cend())
        takeLocation(*location);
    if (const auto enabled = changed.constFind(QStringLiteral("Enabled"));
        enabled != changed.cend() && (enabled->toUInt() & SOURCE_GPS_NMEA) == 0)
        myLost = myName + ": another program switched off the GPS-NMEA source of " + myModem;
}

GPSPort::ReadStatus ModemPort::read(
    char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error)
{
    count = 0;
    if (!myBus) {
        error = myName + ": not open";
        return ReadStatus::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (myPending.empty() && myLost.empty() && !myInterrupted) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        mySlice->start(static_cast<int>(std::min<long long>(left, INTERRUPT_SLICE_MS)));
        myLoop->processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (myInterrupted)
        return ReadStatus::Interrupted;
    if (!myPending.empty()) {
        count = std::min(capacity, myPending.size());
        std::memcpy(b, myPending.data(), count);
        myPending.erase(0, count);
        return ReadStatus::Data;
    }
    if (!myLost.empty()) {
        error = myLost;
        return ReadStatus::Failed;
    }
    // A silent modem: still there, its source still on? (A fix may simply take minutes.)
    const QVariant enabled = locationProperty(QStringLiteral("Enabled"), error);
    if (!enabled.isValid())
        return ReadStatus::Failed;
    if ((enabled.toUInt() & SOURCE_GPS_NMEA) == 0) {
        error = myName + ": another program switched off the GPS-NMEA source of " + myModem;
        return ReadStatus::Failed;
    }
    return ReadStatus::Timeout;
}

void ModemPort::restore()
{
    if (!myPrevious || !myBus)
        return;
    const Settings before = *myPrevious;
    myPrevious.reset();
    std::string error;
    if (!callLocation(QStringLiteral("SetGpsRefreshRate"), { QVariant::fromValue(before.rate) }, error) ||
        !callLocation(
            QStringLiteral("Setup"), { QVariant::fromValue(before.enabled), QVariant(before.signalling) }, error))
        std::fprintf(stderr, "%s: the location settings of %s were not restored: %s\n", myName.c_str(), myModem.c_str(),
            error.c_str());
}

void ModemPort::closeBus()
{
    myBus.reset();
    if (!myConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(myConnectionName);
    myConnectionName.clear();
}

void ModemPort::close()
{
    if (myBus && myWatcher)
        myBus->disconnect(QString::fromLatin1(SERVICE), myModemPath, PROPERTIES, QStringLiteral("PropertiesChanged"),
            myWatcher.get(), CHANGED_SLOT);
    restore();
    myWatcher.reset();
    mySlice.reset();
    myLoop.reset();
    closeBus();
    myPending.clear();
    myLost.clear();
    myTraces.reset();
    myModemPath.clear();
}

} // namespace ivu
