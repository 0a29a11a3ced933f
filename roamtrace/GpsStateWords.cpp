#include "roamtrace/GpsStateWords.h"

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"
#include "roamtrace/gpsutils/receiver/NetworkPortName.h"
#include "roamtrace/gpsutils/receiver/SerialGPSConnection.h"

#include <QStringList>

#include <algorithm>

namespace roamtrace {

using gpsutils::NMEADecoder;
using gpsutils::SerialGPSConnection;

QString GpsStateWords::briefPort(const QString& port)
{
    using gpsutils::NetworkPortName;
    const std::string name = port.toStdString();
    if (const auto network = NetworkPortName::parse(name)) {
        switch (network->kind) {
        case NetworkPortName::Kind::TcpClient:
            return QStringLiteral("TCP ") + QString::fromStdString(network->host);
        case NetworkPortName::Kind::TcpListen:
            return QStringLiteral("TCP");
        case NetworkPortName::Kind::Udp:
            return QStringLiteral("UDP");
        }
    }
    const qsizetype scheme = port.indexOf(QStringLiteral("://"));
    if (scheme > 0)
        return port.left(scheme); // "gpsd", "modem"
    return port.section(QLatin1Char('/'), -1); // a device's name without its folder
}

QString GpsStateWords::briefSentences(unsigned sentences)
{
    static constexpr std::pair<unsigned, const char*> kinds[] = {
        { NMEADecoder::SENDS_GGA, "GGA" },
        { NMEADecoder::SENDS_GNS, "GNS" },
        { NMEADecoder::SENDS_RMC, "RMC" },
        { NMEADecoder::SENDS_VTG, "VTG" },
        { NMEADecoder::SENDS_ZDA, "ZDA" },
        { NMEADecoder::SENDS_GSV, "GSV" },
    };
    QStringList names;
    for (const auto& [bit, name] : kinds) {
        if ((sentences & bit) != 0)
            names << QString::fromLatin1(name);
    }
    return names.join(QLatin1Char(' '));
}

namespace {

// Why no data come: "No data: /dev/ttyUSB0", "Permission denied: join the dialout group".
QString notConnected(const GpsStateWords::Source& source)
{
    if (source.demoEnded)
        return QStringLiteral("Demo ended: the outing is over, the replay stopped");
    if (source.isReplay)
        return QStringLiteral("No data: replay ") + source.port;
    if (source.portProblem.isEmpty())
        return QStringLiteral("No data: ") + source.port;
    // "/dev/ttyUSB0: permission denied (join the group dialout to use it)"
    const QString joinGroup = QStringLiteral("(join the group ");
    if (const qsizetype at = source.portProblem.indexOf(joinGroup); at >= 0) {
        const QString group = source.portProblem.mid(at + joinGroup.size()).section(QLatin1Char(' '), 0, 0);
        return QStringLiteral("Permission denied: join the %1 group").arg(group);
    }
    return QStringLiteral("No port: ") + source.portProblem;
}

} // namespace

QString GpsStateWords::describe(gpsutils::GpsStatus status, const Source& source, bool brief)
{
    if (status == SerialGPSConnection::STATUS_NOK)
        return notConnected(source);
    const gpsutils::SatelliteTable& satellites = source.satellites;
    const QString dot = QStringLiteral(" · ");
    const QString port = brief ? briefPort(source.port) : source.port;
    const QString setting = brief ? source.briefSetting : source.setting;
    const QString where =
        setting.isEmpty() ? port : port + (brief ? QStringLiteral(" ") : QStringLiteral(", ")) + setting;
    if (!source.dataProblem.isEmpty()) {
        // "Data from /dev/ttyUSB0 is not NMEA: check the baud rate"
        if (!brief)
            return source.dataProblem.left(1).toUpper() + source.dataProblem.mid(1);
        const bool automatic = source.briefSetting.startsWith(QStringLiteral("auto"));
        return QStringLiteral("Not NMEA") + dot + port +
            (automatic ? QStringLiteral(" at any rate") : dot + QStringLiteral("check the baud rate"));
    }
    const unsigned sent = satellites.sentences;
    const int used = std::max(satellites.satellitesUsed, 0);
    const int inView = satellites.inView();
    const bool fix = status == SerialGPSConnection::STATUS_OK;
    if (brief) {
        QString line = (fix ? QStringLiteral("Fix ") : QStringLiteral("No fix ")) + QString::number(used) +
            QLatin1Char('/') + QString::number(inView) + QStringLiteral(" sat") + dot + where;
        if (sent != 0)
            line += dot + briefSentences(sent);
        return line;
    }
    const auto counted = [](int n, const char* what) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" satellite") : QStringLiteral(" satellites")) +
            QLatin1String(what);
    };
    // What the receiver sends: a receiver without GGA gives no altitude, one without RMC no date.
    // Before the receiver's first date a fix is dated by this device's clock: said, as that date
    // may be wrong.
    const QString sends =
        (sent == 0 ? QString()
                   : QStringLiteral("; sends ") + QString::fromStdString(NMEADecoder::describeSentences(sent))) +
        (satellites.deviceDated ? QStringLiteral("; date from this device") : QString());
    return (fix ? QStringLiteral("Fix, ") : QStringLiteral("No fix, ")) + counted(used, " used, ") +
        QString::number(inView) + QStringLiteral(" in view; ") + where + sends;
}

} // namespace roamtrace
