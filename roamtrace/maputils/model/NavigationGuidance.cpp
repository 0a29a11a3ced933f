#include "roamtrace/maputils/model/NavigationGuidance.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/maputils/model/GeoGraphable.h"
#include "roamtrace/maputils/model/MapTrack.h"
#include "roamtrace/maputils/model/TiledMap.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

namespace {

using gpsutils::Converters;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Short texts for the guidance line, in the units of the settings: "350 m", "4.2 km", "0.8 Nm".
QString shortDistance(double metres)
{
    if (Converters::classCurrentFormat == Converters::FORMAT_KT_NM) {
        const double nm = metres / 1000.0 / Converters::KILOMETERSPERNAUTICMILES;
        return QString::number(nm, 'f', nm < 10 ? 2 : 1) + QStringLiteral(" Nm");
    }
    if (metres < 1000)
        return QString::number(static_cast<int>(std::lround(metres))) + QStringLiteral(" m");
    return QString::number(metres / 1000.0, 'f', metres < 100000 ? 1 : 0) + QStringLiteral(" km");
}

// "12 min", "1 h 05"; "" when the time is not known.
QString shortDuration(double seconds)
{
    if (!(seconds > 0) || !std::isfinite(seconds))
        return {};
    const long minutes = std::lround(seconds / 60.0);
    if (minutes < 60)
        return QString::number(std::max(minutes, 1L)) + QStringLiteral(" min");
    return QStringLiteral("%1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString bearing(double degrees)
{
    const int d = static_cast<int>(std::lround(degrees)) % 360;
    return QStringLiteral("%1°").arg(d < 0 ? d + 360 : d, 3, 10, QLatin1Char('0'));
}

// Metres per second from the average speed, or the last one when the average is 0.
double metresPerSecond(const gpsutils::TrackPoint& p)
{
    return (p.avgSpeed != 0 ? p.avgSpeed : p.speed) / Converters::KMH_PER_MPS;
}

} // namespace

bool NavigationGuidance::setTracerStatus(
    gpsutils::GpsStatus status, const gpsutils::TrackPoint& current, Clock::time_point now)
{
    myGPSStatus = status;
    if (myGPSStatus != gpsutils::GpsStatus::OK)
        return false;
    myCurrentPosition = current;
    myPositionTime = now;
    return true;
}

QString NavigationGuidance::ageText(Clock::duration age)
{
    const long long seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(age).count());
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const long long minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool NavigationGuidance::isNextReached(QPoint position, GeoGraphable& map)
{
    gpsutils::TrackPoint* next = myWaypoints.getNext();
    if (next == nullptr)
        return false;
    const QPoint q = map.getMapPointFromPosition(*next, tmpGD, tmpPt);
    const int qx = q.x() - position.x(), qy = q.y() - position.y();
    return qx * qx + qy * qy < VISITDISTANCESQUARE;
}

std::optional<NavigationGuidance::InformationLines> NavigationGuidance::informationLines(bool follow, bool locked)
{
    const int targetIndex = follow ? myWaypoints.getIndexNext() : myWaypoints.getIndexSelected();
    gpsutils::TrackPoint* target = myWaypoints.getPointAt(targetIndex);
    if (target == nullptr)
        return std::nullopt;
    gpsutils::TrackPoint* origin = nullptr;
    if (myCurrentPosition)
        origin = &*myCurrentPosition;
    else if (targetIndex > 0 && myWaypoints.getSize() > 1)
        origin = myWaypoints.getPointAt(targetIndex - 1);

    InformationLines lines;
    if (origin == nullptr || !locked) {
        lines.first = QStringLiteral("Lat: ") + text(Converters::ddmmss(target->getLat(), Converters::DDMMSS_LAT)) +
            QStringLiteral(" Lon: ") + text(Converters::ddmmss(target->getLon(), Converters::DDMMSS_LON));
        lines.second = QStringLiteral("DT:") + text(Converters::formatDistance(myWaypoints.getTotalLength()));
        return lines;
    }
    const double heading = origin->headingTo(*target);
    const double d = target->distance(*origin);
    const double dt = myWaypoints.getTotalLength() - target->lengthHere + d;
    const double v = metresPerSecond(*origin);
    const double t = v > 0 ? d / v : 0;
    const double tt = v > 0 ? dt / v : 0;
    lines.first = QStringLiteral("D:") + text(Converters::formatDistance(d)) + QStringLiteral(" Hdg:") +
        text(Converters::formatHeading(heading)) + QStringLiteral(" T:") + text(Converters::formatDuration(t));
    lines.second = QStringLiteral("DT:") + text(Converters::formatDistance(dt)) + QStringLiteral(" TT:") +
        text(Converters::formatDuration(tt));
    return lines;
}

QString NavigationGuidance::statusSentence(const TiledMap* map, Clock::time_point now) const
{
    const QString folder = map ? map->directory() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QStringLiteral("The maps folder %1 does not exist").arg(folder);
    if (map->mapCount() == 0)
        return QStringLiteral("No maps in %1: put calibrated maps there, or calibrate one on the Calibrate panel")
            .arg(folder);
    if (!myCurrentPosition)
        return QStringLiteral("No GPS position: showing the centre of the maps");
    if (!isPositionKnown())
        return QStringLiteral("No current fix: showing the last position, %1 old").arg(ageText(now - myPositionTime));
    return {};
}

QString NavigationGuidance::guidanceLine(const TiledMap* map)
{
    QString line = statusSentence(map);
    if (!line.isEmpty())
        return line;
    gpsutils::TrackPoint* next = myWaypoints.getNext();
    if (next == nullptr)
        return QStringLiteral("No waypoints: tap the map, or press W to add one at the centre");
    gpsutils::TrackPoint& here = *myCurrentPosition;
    const double d = next->distance(here);
    const double toEnd = myWaypoints.getTotalLength() - next->lengthHere + d;
    const double v = metresPerSecond(here);
    const QString t = shortDuration(v > 0 ? d / v : 0);
    const QString tt = shortDuration(v > 0 ? toEnd / v : 0);
    return QStringLiteral("Next %1 %2%3 · End %4%5")
        .arg(shortDistance(d), bearing(here.headingTo(*next)), t.isEmpty() ? QString() : QStringLiteral(" ") + t,
            shortDistance(toEnd), tt.isEmpty() ? QString() : QStringLiteral(" ") + tt);
}

NavigationGuidance::ScaleBar NavigationGuidance::scaleBar(double scale, int viewWidth)
{
    if (scale == myScaleBarScale && viewWidth == myScaleBarWidth && Converters::classCurrentFormat == myScaleBarUnits)
        return myScaleBar;
    myScaleBarScale = scale;
    myScaleBarWidth = viewWidth;
    myScaleBarUnits = Converters::classCurrentFormat;
    myScaleBar = ScaleBar();
    if (!(scale > 0) || !std::isfinite(scale) || viewWidth <= 0)
        return myScaleBar;
    const bool nautical = myScaleBarUnits == Converters::FORMAT_KT_NM;
    const double unit = nautical ? 1852.0 : 1.0; // metres per unit
    const double most = viewWidth / 3.0 / scale / unit;
    double length = std::pow(10.0, std::floor(std::log10(most)));
    for (const double f : { 5.0, 2.0 }) {
        if (length * f <= most) {
            length *= f;
            break;
        }
    }
    myScaleBar.pixels = static_cast<int>(std::lround(length * unit * scale));
    if (nautical)
        myScaleBar.label = QString::number(length, 'g', 6) + QStringLiteral(" Nm");
    else if (length >= 1000)
        myScaleBar.label = QString::number(length / 1000.0, 'g', 6) + QStringLiteral(" km");
    else
        myScaleBar.label = QString::number(length, 'g', 6) + QStringLiteral(" m");
    return myScaleBar;
}

} // namespace roamtrace::maputils
