#include "roamtrace/GpsStatusSentence.h"

#include "roamtrace/gpsutils/nmea/NMEADecoder.h"

#include <algorithm>

namespace roamtrace {

using gpsutils::GpsStatus;
using gpsutils::SatelliteTable;

QString GpsStatusSentence::text(GpsStatus status, const SatelliteTable& satellites, const Facts& facts)
{
    const auto counted = [](int n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" satellite") : QStringLiteral(" satellites"));
    };
    // What the receiver sends: a receiver without GGA gives no altitude, one without RMC no date.
    using gpsutils::NMEADecoder;
    const unsigned sent = satellites.sentences;
    // Before the receiver's first date a fix is dated by this device's clock: said, as that
    // date may be wrong.
    const QString sends =
        (sent == 0 ? QString()
                   : QStringLiteral("; sends ") + QString::fromStdString(NMEADecoder::describeSentences(sent))) +
        (satellites.deviceDated ? QStringLiteral("; date from this device") : QString());
    const bool counts = (sent & (NMEADecoder::SENDS_GGA | NMEADecoder::SENDS_GNS)) != 0 || sent == 0;
    switch (status) {
    case GpsStatus::OK:
        return (counts ? QStringLiteral("Fix, ") + counted(std::max(satellites.satellitesUsed, 0))
                       : QStringLiteral("Fix")) +
            sends;
    case GpsStatus::GPSLOST:
        return QStringLiteral("No fix, ") + counted(satellites.inView()) + sends;
    default:
        break;
    }
    if (facts.demoEnded)
        return QStringLiteral("Demo ended: the outing is over, the replay stopped");
    if (!facts.replayFile.isEmpty())
        return QStringLiteral("No data: replay ") + facts.replayFile;
    if (facts.gpsProblem.isEmpty())
        return QStringLiteral("No data: ") + facts.port;
    // "/dev/ttyUSB0: permission denied (join the group dialout to use it)"
    const QString joinGroup = QStringLiteral("(join the group ");
    if (const qsizetype at = facts.gpsProblem.indexOf(joinGroup); at >= 0) {
        const QString group = facts.gpsProblem.mid(at + joinGroup.size()).section(QLatin1Char(' '), 0, 0);
        return QStringLiteral("Permission denied: join the %1 group").arg(group);
    }
    return QStringLiteral("No port: ") + facts.gpsProblem;
}

} // namespace roamtrace
