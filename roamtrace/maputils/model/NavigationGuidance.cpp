/*
 * Keeps the last position, a route line and the next waypoint in step, and words the result as
 * short texts and a scale bar. A fix passes through in a set order: the position is stored, the
 * route line is renewed if the waypoints changed, the place on the line is updated, and the next
 * waypoint is moved on from that place. The line comes from a followed track while that has at
 * least two points, otherwise from the waypoints. The texts are then composed from this state, in
 * the units currently set.
 */
#include "roamtrace/maputils/model/NavigationGuidance.h"

#include "roamtrace/gpsutils/io/Converters.h"
#include "roamtrace/maputils/model/GeoGraphable.h"
#include "roamtrace/maputils/model/MapPens.h"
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

QString unitText(std::string_view unit)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
}

// Short texts for the guidance line: "350 m", "4.2 km", "0.80 Nm", "900 ft", "2.5 mi".
QString shortDistance(double metres, const gpsutils::UnitSystem& u)
{
    // A limit of 0 marks units without a short form. Two decimals are given below 10 and one from
    // there: 0.8 reads "0.80", 12.34 reads "12.3".
    if (u.shortBelowMetres == 0) {
        const double d = u.distance(metres);
        return QString::number(d, 'f', d < 10 ? 2 : 1) + QStringLiteral(" ") + unitText(u.distanceUnit);
    }
    if (metres < u.shortBelowMetres)
        return QString::number(static_cast<int>(std::lround(u.height(metres)))) + QStringLiteral(" ") +
            unitText(u.heightUnit);
    const double d = u.distance(metres);
    // The decimals are chosen before rounding, so 99.96 reads "100.0" and 100.4 reads "100".
    return QString::number(d, 'f', d < 100 ? 1 : 0) + QStringLiteral(" ") + unitText(u.distanceUnit);
}

// "310 m", "1020 ft": a climb, in height units whatever its size.
QString shortHeight(double metres, const gpsutils::UnitSystem& u)
{
    return QString::number(std::lround(u.height(metres))) + QStringLiteral(" ") + unitText(u.heightUnit);
}

// "12 min", "1 h 05"; "" when the time is not known.
QString shortDuration(double seconds)
{
    // The negated comparison also catches NaN, which fails every ordering test.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return {};
    // Rounding to minutes comes before the choice of form: 3590 s gives 60 and reads "1 h 00"
    // rather than "60 min". Anything above 0 shows at least 1 minute.
    const long minutes = std::lround(seconds / 60.0);
    if (minutes < 60)
        return QString::number(std::max(minutes, 1L)) + QStringLiteral(" min");
    return QStringLiteral("%1 h %2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString bearing(double degrees)
{
    // Rounding before the remainder makes 359.6 read "000°" and not "360°". The remainder keeps
    // the sign, so -45 is lifted to 315 afterwards.
    const int d = static_cast<int>(std::lround(degrees)) % 360;
    return QStringLiteral("%1°").arg(d < 0 ? d + 360 : d, 3, 10, QLatin1Char('0'));
}

// Metres per second from the average speed, or the last one when the average is 0.
double metresPerSecond(const gpsutils::TrackPoint& p)
{
    return (p.avgSpeed != 0 ? p.avgSpeed : p.speed) / Converters::KMH_PER_MPS;
}

// Metres per second for the times to go: the route's recent moving speed, which does not fall
// while standing, else the track's.
double movingMetresPerSecond(const gpsutils::RouteGuidance::Guidance* route, const gpsutils::TrackPoint& p)
{
    if (route != nullptr && route->movingSpeed > 0)
        return route->movingSpeed / Converters::KMH_PER_MPS;
    return metresPerSecond(p);
}

} // namespace

NavigationGuidance::NavigationGuidance(MapTrack& waypoints)
    : myWaypoints(waypoints), myFollowedTrack(MapPens::PENROUTE, MapPens::PENROUTE)
{ }

void NavigationGuidance::followTrack(const gpsutils::TrackRecord& track)
{
    // The drawn track and the guidance line are filled in the same loop, so a point has the same
    // index in both.
    myFollowedTrack.removeAll();
    gpsutils::RouteLine& line = myRoute.line();
    line.clear();
    for (std::size_t i = 0; i < track.size(); ++i) {
        const gpsutils::GeoPoint& p = track.pointAt(i);
        gpsutils::TrackPoint t;
        // Only the geographic part is assigned; speeds and other members of the track point keep
        // their defaults.
        static_cast<gpsutils::GeoPoint&>(t) = p; // copyFrom takes measured points only
        myFollowedTrack.record().addPoint(t);
        // -1.0 stands for an unknown altitude here and is translated to the line's own marker, so
        // that it is not taken for a height one metre below the sea.
        line.append(p.lat, p.lon, p.altSeaLevel == -1.0 ? gpsutils::RouteLine::NOALTITUDE : p.altSeaLevel);
    }
    myFollowedTrack.updateDistancesFromIndex(0);
    line.finish();
    myRoute.restart();
    // With a position already known, the place on the new line is sought at once instead of
    // waiting for the next fix.
    if (myCurrentPosition)
        myRoute.followFromNearest();
    // No list has -1 points, so the waypoint line is certain to be rebuilt when the track is no
    // longer followed. A track of fewer than two points does not count as followed, and the next
    // sync then goes back to the waypoints.
    myRouteWaypoints = -1;
}

void NavigationGuidance::followWaypoints()
{
    // The track must go first: syncWaypointRoute() returns at once while one is followed.
    myFollowedTrack.removeAll();
    myFollowedTrack.updateDistancesFromIndex(0);
    myRouteWaypoints = -1;
    myRouteLength = -1.0;
    syncWaypointRoute();
}

void NavigationGuidance::remakeWaypointRoute()
{
    // Turning the list round leaves number and length alike, which the comparison in
    // syncWaypointRoute() takes for no change; -1 forces the rebuild.
    myRouteWaypoints = -1;
    syncWaypointRoute();
}

void NavigationGuidance::syncWaypointRoute()
{
    // This runs at every fix, so an unchanged list must return here: rebuilding restarts the route
    // and would lose the progress along it.
    if (isFollowingTrack() ||
        (myWaypoints.getSize() == myRouteWaypoints && myWaypoints.getTotalLength() == myRouteLength))
        return;
    myRouteWaypoints = myWaypoints.getSize();
    myRouteLength = myWaypoints.getTotalLength();
    // Waypoints placed on a map carry no height (0): a line of those has no climb.
    bool heights = false;
    // A single waypoint with a height other than 0 and -1 sets the flag. Heights of 0, 0, 0 leave
    // it false, and the line is then made without altitudes.
    for (int i = 0; i < myWaypoints.getSize(); ++i)
        heights = heights ||
            (myWaypoints.getPointAt(i)->altSeaLevel != 0.0 && myWaypoints.getPointAt(i)->altSeaLevel != -1.0);
    gpsutils::RouteLine& line = myRoute.line();
    line.clear();
    for (int i = 0; i < myWaypoints.getSize(); ++i) {
        const gpsutils::TrackPoint& p = *myWaypoints.getPointAt(i);
        line.append(p.lat, p.lon, heights ? p.altSeaLevel : gpsutils::RouteLine::NOALTITUDE);
    }
    line.finish();
    myRoute.restart();
    if (myCurrentPosition)
        myRoute.followFromNearest();
}

const gpsutils::RouteGuidance::Guidance* NavigationGuidance::routeGuidance() const
{
    if (myRoute.line().size() < 2 || !myRoute.hasFix())
        return nullptr;
    // The pointer leads into myRoute and shows its present state, so it is meant for immediate use
    // and not for keeping across fixes.
    return &myRoute.guidance();
}

std::optional<NavigationGuidance::RouteStatus> NavigationGuidance::routeStatus() const
{
    const gpsutils::RouteGuidance::Guidance* route = routeGuidance();
    if (route == nullptr)
        return std::nullopt;
    using State = gpsutils::RouteGuidance::State;
    // Being off the route is reported before anything else, as the distance to go means little
    // until the walker is back on it.
    if (route->state == State::OffRoute)
        return RouteStatus{ QStringLiteral("Off route %1 · back %2")
                                .arg(shortDistance(route->offRoute, *myUnits), bearing(route->bearingBack)),
            true };
    if (route->state == State::Arrived)
        return RouteStatus{ QStringLiteral("Arrived at the end of the route"), false };
    QString text = QStringLiteral("To go %1").arg(shortDistance(route->toGo, *myUnits));
    // NaN marks a climb that is not known, and the part is left out rather than shown as 0.
    if (!std::isnan(route->climbToGo))
        text += QStringLiteral(" ▲%1").arg(shortHeight(route->climbToGo, *myUnits));
    if (const QString t = shortDuration(route->timeToGo); !t.isEmpty())
        text += QStringLiteral(" ") + t;
    return RouteStatus{ text, false };
}

void NavigationGuidance::visitNext()
{
    // Compared before the waypoints move on, since that changes the next index and the hold would
    // no longer be recognised.
    const bool held = myHeldNext >= 0 && myHeldNext == myWaypoints.getIndexNext();
    myWaypoints.visitNext();
    myHeldNext = -1;
    // A held waypoint may lie well away from the progress made so far, so the place on the line is
    // sought afresh. An ordinary visit keeps the progress.
    if (held && myRoute.line().size() >= 2)
        myRoute.followFromNearest();
}

void NavigationGuidance::advanceNextWaypoint(gpsutils::TrackPoint& here)
{
    gpsutils::TrackPoint* next = myWaypoints.getNext();
    if (next == nullptr)
        return;
    // Nearness in a straight line is enough by itself, whether a track or the waypoints are
    // followed, and it also ends a hold through visitNext().
    if (next->distance(here) < REACHMETRES) {
        visitNext();
        return;
    }
    // Following the line through the waypoints: those the place on it has passed are reached,
    // so that the next one is the one ahead even when the position came nearer a later one.
    if (isFollowingTrack() || myRoute.line().size() != static_cast<std::size_t>(myWaypoints.getSize()) ||
        !myRoute.hasFix() || myRoute.guidance().state == gpsutils::RouteGuidance::State::Approaching)
        return;
    const double done = myRoute.guidance().done;
    if (myHeldNext >= 0 && myHeldNext == myWaypoints.getIndexNext()) {
        // Passed along the route: having been before it, now beyond it.
        const double at = myRoute.line().alongAt(static_cast<std::size_t>(myHeldNext));
        // The flag latches once the place was before the held waypoint. With it at 1000 m, a
        // walker at 1500 m keeps it as next; after being seen at 900 m, it is released only beyond
        // 1020 m.
        isBeforeHeld = isBeforeHeld || done < at;
        if (!isBeforeHeld || done <= at + REACHMETRES)
            return;
    }
    // Reached with no hold, with a hold on some other index that no longer counts, or with one
    // just passed.
    myHeldNext = -1;
    int ahead = myWaypoints.getIndexNext();
    // With waypoints at 0, 500 and 1200 m and 490 m done, the limit is 510 m and index 2 becomes
    // next. The search starts at the present next one, so it never steps back, and it may end at
    // the list's size when all are passed.
    while (
        ahead < myWaypoints.getSize() && myRoute.line().alongAt(static_cast<std::size_t>(ahead)) <= done + REACHMETRES)
        ++ahead;
    if (ahead > myWaypoints.getIndexNext())
        myWaypoints.setNextTo(ahead);
}

bool NavigationGuidance::takeFix(gpsutils::GpsStatus status, const gpsutils::TrackPoint& current)
{
    // Without a usable fix the route and the next waypoint stay untouched.
    if (!setTracerStatus(status, current))
        return false;
    syncWaypointRoute();
    // The update needs the line just synchronised, and advanceNextWaypoint() below needs the
    // progress this update computes, so the order of the three steps matters.
    const bool sound = myRoute.line().size() >= 2 && myRoute.update(current).sound;
    advanceNextWaypoint(*myCurrentPosition);
    return sound;
}

bool NavigationGuidance::setTracerStatus(
    gpsutils::GpsStatus status, const gpsutils::TrackPoint& current, Clock::time_point now)
{
    // The status is stored even when it is not OK, so that a kept position is known to be old.
    // Position and time are written together, which lets the age be computed whenever there is a
    // position.
    myGPSStatus = status;
    if (myGPSStatus != gpsutils::GpsStatus::OK)
        return false;
    myCurrentPosition = current;
    myPositionTime = now;
    return true;
}

QString NavigationGuidance::ageText(Clock::duration age)
{
    // A negative age counts as 0. Units are cut, not rounded: 119 s reads "1 min", and 3900 s
    // reads "1 h 05".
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
    // Squares are compared, so no root is needed: offsets of 7 and 3 give 58 and count as reached,
    // 8 and 0 give 64 and do not.
    return qx * qx + qy * qy < VISITDISTANCESQUARE;
}

std::optional<NavigationGuidance::InformationLines> NavigationGuidance::informationLines(bool follow, bool locked)
{
    const int targetIndex = follow ? myWaypoints.getIndexNext() : myWaypoints.getIndexSelected();
    gpsutils::TrackPoint* target = myWaypoints.getPointAt(targetIndex);
    if (target == nullptr)
        return std::nullopt;
    gpsutils::TrackPoint* origin = nullptr;
    // Without a position the leg is measured from the waypoint before the target, which the first
    // waypoint does not have; its coordinates are shown instead.
    if (myCurrentPosition)
        origin = &*myCurrentPosition;
    else if (targetIndex > 0 && myWaypoints.getSize() > 1)
        origin = myWaypoints.getPointAt(targetIndex - 1);

    InformationLines lines;
    if (origin == nullptr || !locked) {
        if (myPositionFormatter.format().kind == gpsutils::CoordinateFormat::Kind::DMS)
            lines.first = QStringLiteral("Lat: ") + text(Converters::ddmmss(target->getLat(), Converters::DDMMSS_LAT)) +
                QStringLiteral(" Lon: ") + text(Converters::ddmmss(target->getLon(), Converters::DDMMSS_LON));
        else
            lines.first = text(myPositionFormatter.oneLine(target->getLat(), target->getLon()));
        lines.second = QStringLiteral("DT:") + text(Converters::formatDistance(myWaypoints.getTotalLength(), *myUnits));
        return lines;
    }
    const double heading = origin->headingTo(*target);
    const double d = target->distance(*origin);
    // The rest of the way is the part of the total beyond the target plus the leg to it: with 10
    // km in all, the target at 4 km and 0.5 km to reach it, 6.5 km remain.
    const double dt = myWaypoints.getTotalLength() - target->lengthHere + d;
    // The route's moving speed belongs to the receiver, so it applies only when the origin is the
    // current position; a waypoint as origin uses its own recorded speed.
    const bool fromHere = myCurrentPosition && origin == &*myCurrentPosition;
    const double v = movingMetresPerSecond(fromHere ? routeGuidance() : nullptr, *origin);
    // A speed of 0 gives a time of 0 instead of a division by zero.
    const double t = v > 0 ? d / v : 0;
    const double tt = v > 0 ? dt / v : 0;
    lines.first = QStringLiteral("D:") + text(Converters::formatDistance(d, *myUnits)) + QStringLiteral(" Hdg:") +
        text(Converters::formatHeading(heading)) + QStringLiteral(" T:") + text(Converters::formatDuration(t));
    lines.second = QStringLiteral("DT:") + text(Converters::formatDistance(dt, *myUnits)) + QStringLiteral(" TT:") +
        text(Converters::formatDuration(tt));
    return lines;
}

NavigationGuidance::Sentence NavigationGuidance::sentenceKind(const TiledMap* map) const
{
    const QString folder = map ? map->directory() : QString();
    // The order sets the priority: a missing folder hides the lack of maps, and both hide the
    // position. A null map counts as an empty folder, and online tiles skip both tests.
    if (!isOnlineTilesShown && (folder.isEmpty() || !QFileInfo(folder).isDir()))
        return Sentence::NoFolder;
    if (!isOnlineTilesShown && (!map || map->mapCount() == 0))
        return Sentence::NoMaps;
    if (!myCurrentPosition)
        return Sentence::NoPosition;
    // A position exists at this point, so this is true only when the latest status was not OK.
    if (!isPositionKnown())
        return Sentence::OldFix;
    return Sentence::None;
}

QString NavigationGuidance::statusSentence(const TiledMap* map, Clock::time_point now) const
{
    const QString folder = map ? map->directory() : QString();
    switch (sentenceKind(map)) {
    case Sentence::NoFolder:
        return QStringLiteral("The maps folder %1 does not exist").arg(folder);
    case Sentence::NoMaps:
        return QStringLiteral("No maps in %1: put calibrated maps there, or calibrate one on the Calibrate panel")
            .arg(folder);
    case Sentence::NoPosition:
        // Over online tiles alone there is no centre of the maps to show.
        return !map || map->mapCount() == 0 ? QStringLiteral("No GPS position yet")
                                            : QStringLiteral("No GPS position: showing the centre of the maps");
    case Sentence::OldFix:
        return QStringLiteral("No current fix: showing the last position, %1 old").arg(ageText(now - myPositionTime));
    case Sentence::None:
        break;
    }
    return {};
}

QString NavigationGuidance::guidanceLine(const TiledMap* map)
{
    // Off the route with a current fix, the way back comes first, maps or none.
    const gpsutils::RouteGuidance::Guidance* route = routeGuidance();
    // The alarm test includes a non-null route, so the pointer may be used inside this branch.
    if (isAlarmShown())
        return QStringLiteral("Off route %1 · back %2 · End %3")
            .arg(shortDistance(route->offRoute, *myUnits), bearing(route->bearingBack),
                shortDistance(route->toGo, *myUnits));
    QString line = statusSentence(map);
    if (!line.isEmpty())
        return line;
    // An empty status sentence means that the fix is current, so a position is present here.
    gpsutils::TrackPoint& here = *myCurrentPosition;
    const double v = movingMetresPerSecond(route, here);
    if (route != nullptr && route->state == gpsutils::RouteGuidance::State::Arrived)
        return QStringLiteral("Arrived at the end of the route");
    // To the end: along the followed route, with the climb left where it has heights.
    QString end;
    if (route != nullptr) {
        const QString tt = shortDuration(v > 0 ? route->toGo / v : 0);
        end = QStringLiteral("End %1").arg(shortDistance(route->toGo, *myUnits));
        if (!std::isnan(route->climbToGo))
            end += QStringLiteral(" ▲%1").arg(shortDistance(route->climbToGo, *myUnits));
        if (!tt.isEmpty())
            end += QStringLiteral(" ") + tt;
    }
    gpsutils::TrackPoint* next = myWaypoints.getNext();
    // A followed route is guidance enough without waypoints; the hint to add some appears only
    // when there is neither.
    if (next == nullptr && !end.isEmpty())
        return end;
    if (next == nullptr)
        return QStringLiteral("No waypoints: tap the map, or press W to add one at the centre");
    const double d = next->distance(here);
    const QString t = shortDuration(v > 0 ? d / v : 0);
    // Without guidance on a route, the end is estimated from the waypoints, with the same sum as
    // in informationLines().
    if (end.isEmpty()) {
        const double toEnd = myWaypoints.getTotalLength() - next->lengthHere + d;
        const QString tt = shortDuration(v > 0 ? toEnd / v : 0);
        end = QStringLiteral("End %1%2")
                  .arg(shortDistance(toEnd, *myUnits), tt.isEmpty() ? QString() : QStringLiteral(" ") + tt);
    }
    // The four texts go into one arg() call, which fills them in a single pass, so a text inserted
    // earlier is not searched for place markers.
    return QStringLiteral("Next %1 %2%3 · %4")
        .arg(shortDistance(d, *myUnits), bearing(here.headingTo(*next)),
            t.isEmpty() ? QString() : QStringLiteral(" ") + t, end);
}

NavigationGuidance::ScaleBar NavigationGuidance::scaleBar(double scale, int viewWidth)
{
    // The units' index is part of the key because the same scale and width give another bar in
    // other units. It starts at -1, which forces the first computation.
    if (scale == myScaleBarScale && viewWidth == myScaleBarWidth && myUnits->index == myScaleBarUnits)
        return myScaleBar;
    myScaleBarScale = scale;
    myScaleBarWidth = viewWidth;
    myScaleBarUnits = myUnits->index;
    // The empty bar is stored along with its key, so an unusable scale is also answered from the
    // cache next time.
    myScaleBar = ScaleBar();
    if (!(scale > 0) || !std::isfinite(scale) || viewWidth <= 0)
        return myScaleBar;
    // In distance units from one unit up (or always, at sea), in height units below.
    const gpsutils::UnitSystem& u = *myUnits;
    // The scale is in pixels per metre. A view of 900 pixels at 0.1 allows 3000 m; with kilometres
    // as the unit that is 3, the power of ten is 1, 5 is too long and 2 fits, giving "2 km" and
    // 200 pixels.
    const double mostMetres = viewWidth / 3.0 / scale;
    const bool inDistanceUnits = u.shortBelowMetres == 0 || mostMetres >= u.metresPerDistanceUnit;
    const double unit = inDistanceUnits ? u.metresPerDistanceUnit : u.metresPerHeightUnit; // metres per unit
    const double most = mostMetres / unit;
    double length = std::pow(10.0, std::floor(std::log10(most)));
    // The larger factor is tried first, and the break keeps both from being applied; if neither
    // fits, the bare power of ten remains.
    for (const double f : { 5.0, 2.0 }) {
        if (length * f <= most) {
            length *= f;
            break;
        }
    }
    myScaleBar.pixels = static_cast<int>(std::lround(length * unit * scale));
    myScaleBar.label = QString::number(length, 'g', 6) + QStringLiteral(" ") +
        unitText(inDistanceUnits ? u.distanceUnit : u.heightUnit);
    return myScaleBar;
}

} // namespace roamtrace::maputils
