#include "runtime/PortSourceList.h"

#include "roamtrace/gpsutils/receiver/GpsdPort.h"
#include "runtime/SystemPorts.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <set>

namespace ivu {

namespace {

const QString RFCOMM = QStringLiteral("/dev/rfcomm");

// N of /dev/rfcommN, else -1.
int rfcommNumber(const QString& port)
{
    bool isNumber = false;
    const int n = port.startsWith(RFCOMM) ? port.mid(RFCOMM.size()).toInt(&isNumber) : -1;
    return isNumber ? n : -1;
}

QString nameOf(const QList<BluetoothReceivers::Device>& devices, const QString& address)
{
    for (const auto& d : devices) {
        if (d.address.compare(address, Qt::CaseInsensitive) == 0)
            return d.name;
    }
    return {};
}

} // namespace

PortSourceList::Machine PortSourceList::look(const QString& busAddress)
{
    Machine m;
    m.serialPorts = SystemPorts::ports();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (!m.serialPorts.contains(info.systemLocation()))
            m.serialPorts << info.systemLocation();
        QString name = info.description().trimmed();
        const QString maker = info.manufacturer().trimmed();
        if (!maker.isEmpty() && !name.contains(maker, Qt::CaseInsensitive))
            name = name.isEmpty() ? maker : maker + QLatin1Char(' ') + name;
        if (!name.isEmpty())
            m.usbNames.insert(info.systemLocation(), name);
    }
    m.rfcomm = RfcommBindings::bindings();
    m.bluetooth = BluetoothReceivers::devices(busAddress);
    m.modems = ModemList::modems(busAddress);
    using roamtrace::gpsutils::GpsdPort;
    // A refused connection on this host costs nothing.
    m.gpsd = GpsdPort::answers(std::string(GpsdPort::DEFAULT_HOST), GpsdPort::DEFAULT_PORT, 300);
    return m;
}

QList<PortSourceList::Source> PortSourceList::sources(const Machine& machine)
{
    QList<Source> out;
    std::set<int> rfcommTaken; // numbers bound or present, which an unbound receiver cannot take
    std::set<QString> boundAddresses;
    for (const auto& b : machine.rfcomm) {
        rfcommTaken.insert(b.id);
        boundAddresses.insert(b.address.toUpper());
    }
    for (const QString& port : machine.serialPorts) {
        Source s{ port, port, {} };
        if (const int n = rfcommNumber(port); n >= 0) {
            rfcommTaken.insert(n);
            for (const auto& b : machine.rfcomm) {
                if (b.id != n)
                    continue;
                const QString name = nameOf(machine.bluetooth, b.address);
                s.label = port + QStringLiteral(" (") + (name.isEmpty() ? b.address : name) + QLatin1Char(')');
            }
        } else {
            // A /dev/serial/by-id name says what it is already.
            const QString device = QFileInfo(port).canonicalFilePath();
            const QString usb = machine.usbNames.value(device.isEmpty() ? port : device);
            if (!usb.isEmpty() && !port.contains(QStringLiteral("/by-id/")))
                s.label = port + QStringLiteral(" (") + usb + QLatin1Char(')');
        }
        out << s;
    }
    // Paired receivers with a serial port but no binding: offered as the port they would be.
    int next = 0;
    for (const auto& d : machine.bluetooth) {
        if (!d.paired || !d.serial || boundAddresses.count(d.address.toUpper()) != 0)
            continue;
        while (rfcommTaken.count(next) != 0)
            ++next;
        rfcommTaken.insert(next);
        const QString port = RFCOMM + QString::number(next);
        out << Source{ port, d.name + QStringLiteral(" (not bound)"),
            QStringLiteral("Bind it first, as root: rfcomm bind %1 %2").arg(next).arg(d.address) };
    }
    for (const auto& m : machine.modems) {
        if (!m.gnss && !m.locked)
            continue;
        const QString port = QStringLiteral("modem://%1").arg(m.number);
        const QString model = m.model.isEmpty() ? QStringLiteral("modem") : m.model;
        out << Source{ port, port + QStringLiteral(" (") + model + QLatin1Char(')'),
            m.locked ? QStringLiteral("The modem is locked: enter the SIM PIN") : QString() };
    }
    if (machine.gpsd) {
        using roamtrace::gpsutils::GpsdPort;
        const QString gpsd = QString::fromLatin1(GpsdPort::DEFAULT_NAME.data(), GpsdPort::DEFAULT_NAME.size());
        out << Source{ gpsd, gpsd + QStringLiteral(" (gpsd on this machine)"), {} };
    }
    return out;
}

} // namespace ivu
