#pragma once

#include "roamtrace/gpsutils/receiver/GPSPort.h"
#include "roamtrace/gpsutils/receiver/ModemNmeaTraces.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class QDBusConnection;
class QEventLoop;
class QTimer;

namespace ivu {

class ModemLocationWatcher;

// The NMEA of a modem's GNSS, read through ModemManager's Location interface on the system bus
// (port names modem:// and modem://N, see ModemPortName). open() finds the modem, enables its
// GPS-NMEA source (and GPS-RAW where the modem has it) with location signals and a 1 s refresh,
// and remembers the settings it found; read() passes on the NMEA traces of the Location
// property's PropertiesChanged signals; close() puts the settings back. What stands in the way
// (no ModemManager, no modem, a locked SIM, no GNSS, polkit refusing) is open()'s error in
// words, and the connection tries again at its pace.
//
// Everything but interrupt() runs on one thread, the connection's reading thread, which need not
// be a QThread: the signals reach it while read() runs an event loop of its own. A
// QCoreApplication must exist.
class ModemPort : public roamtrace::gpsutils::GPSPort {
public:
    static constexpr const char* SERVICE = "org.freedesktop.ModemManager1";
    static constexpr const char* MANAGER_PATH = "/org/freedesktop/ModemManager1";
    static constexpr const char* MODEM_PATH = "/org/freedesktop/ModemManager1/Modem/";
    static constexpr const char* MODEM_INTERFACE = "org.freedesktop.ModemManager1.Modem";
    static constexpr const char* LOCATION_INTERFACE = "org.freedesktop.ModemManager1.Modem.Location";
    // The polkit action that lets a user set up a modem's location gathering.
    static constexpr const char* POLKIT_ACTION = "org.freedesktop.ModemManager1.Location";
    // MMModemLocationSource bits.
    static constexpr unsigned SOURCE_GPS_RAW = 2;
    static constexpr unsigned SOURCE_GPS_NMEA = 4;
    // MMModemState values, and MMModemStateFailedReason values of a failed modem.
    static constexpr int STATE_FAILED = -1;
    static constexpr int STATE_LOCKED = 2;
    static constexpr int FAILED_SIM_MISSING = 2;
    static constexpr int FAILED_SIM_ERROR = 3;
    static constexpr unsigned REFRESH_RATE_S = 1;
    static constexpr int CALL_TIMEOUT_MS = 5000; // each D-Bus call
    static constexpr int INTERRUPT_SLICE_MS = 100; // how soon a blocked read sees interrupt()

    // busAddress names a D-Bus bus (a test's); empty for the system bus.
    explicit ModemPort(std::string portName, QString busAddress = {});
    ~ModemPort() override;
    ModemPort(const ModemPort&) = delete;
    ModemPort& operator=(const ModemPort&) = delete;

    // Makes the modem ports of a SerialGPSConnection (its Environment::modemPortMaker).
    static roamtrace::gpsutils::SerialGPSConnection::PortMaker maker(QString busAddress = {});

    [[nodiscard]] bool open(std::string& error) override;
    [[nodiscard]] ReadStatus read(
        char* b, std::size_t capacity, int timeoutMs, std::size_t& count, std::string& error) override;
    void close() override;
    void interrupt() override { myInterrupted = true; }
    std::string describe() const override { return myName; }

private:
    // The modem's settings of location gathering, as found and as restored.
    struct Settings {
        unsigned enabled = 0;
        bool signalling = false;
        unsigned rate = 0;
    };

    [[nodiscard]] bool connectBus(std::string& error);
    // Picks the modem of the name among ModemManager's; its interfaces' properties in found.
    [[nodiscard]] bool findModem(QMap<QString, QVariantMap>& found, std::string& error);
    [[nodiscard]] bool enableGnss(const QVariantMap& location, std::string& error);
    // A Location interface method call; false with the reason in words.
    [[nodiscard]] bool callLocation(const QString& method, const QVariantList& arguments, std::string& error);
    // The Location interface's property, invalid with the reason in words when it cannot be read.
    QVariant locationProperty(const QString& name, std::string& error);
    void takeLocation(const QVariant& location);
    void onChanges(const QVariantMap& changed);
    void restore();
    void closeBus();
    // The words for a D-Bus error of ModemManager's.
    std::string said(const QString& errorName, const QString& message, const std::string& doing) const;

    std::string myName;
    QString myBusAddress;
    QString myConnectionName;
    std::unique_ptr<QDBusConnection> myBus;
    QString myModemPath;
    std::string myModem; // "modem 0", for messages
    std::optional<Settings> myPrevious; // what open() changed, restored by close()
    std::unique_ptr<QEventLoop> myLoop;
    std::unique_ptr<QTimer> mySlice;
    std::unique_ptr<ModemLocationWatcher> myWatcher;
    roamtrace::gpsutils::ModemNmeaTraces myTraces;
    std::string myPending; // NMEA received, not yet read
    std::string myLost; // why the source stopped (the modem switched it off), for read()
    std::atomic<bool> myInterrupted{ false };
};

} // namespace ivu
