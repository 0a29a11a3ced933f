#pragma once

#include <QList>
#include <QString>

namespace ivu {

// The modems ModemManager knows, for the port choice: their numbers (modem://N), models and
// whether their GNSS can be read. Asked on the caller's thread, each call bounded by timeoutMs;
// no ModemManager is no modem.
class ModemList {
public:
    struct Modem {
        int number = 0; // ModemManager's, as in /org/freedesktop/ModemManager1/Modem/N
        QString model; // "QUECTEL Mobile Broadband Module"; empty when ModemManager gives none
        bool gnss = false; // its Location interface offers GPS-NMEA
        bool locked = false; // its SIM asks for the PIN, and until then it shows no GNSS
    };

    // busAddress names a D-Bus bus (a test's); empty for the system bus.
    static QList<Modem> modems(const QString& busAddress = {}, int timeoutMs = 500);
};

} // namespace ivu
