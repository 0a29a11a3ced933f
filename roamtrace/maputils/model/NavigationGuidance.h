#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/TrackPoint.h"
#include "roamtrace/gpsutils/nmea/GpsStatus.h"

#include <QPoint>
#include <QString>

#include <chrono>
#include <optional>

namespace roamtrace::maputils {

class GeoGraphable;
class MapTrack;
class TiledMap;

// What the navigation view tells about the way ahead, computed without a widget: where the
// receiver was last seen, whether it has reached the next waypoint, the two information lines,
// the guidance line, the status sentence of an empty view and the scale bar. Distances in
// metres, speeds as the receiver gives them (km/h), texts in the units of the settings
// (Converters::classCurrentFormat).
class NavigationGuidance {
public:
    // pixels²: within 8 pixels (exclusive) of the position the next waypoint is reached.
    static constexpr int VISITDISTANCESQUARE = 64;

    // The scale bar: its length in view pixels and its label.
    struct ScaleBar {
        int pixels = 0;
        QString label;
    };
    // The texts of the panel's two information lines.
    struct InformationLines {
        QString first;
        QString second;
    };

    // waypoints must outlive the guidance; it is read, never changed.
    explicit NavigationGuidance(MapTrack& waypoints) : myWaypoints(waypoints) { }

    using Clock = std::chrono::steady_clock;

    // The receiver's status at a tracer update. A position is taken only with STATUS_OK; the
    // last one known stays otherwise (the view shows it, as old). True when the status is OK.
    bool setTracerStatus(
        gpsutils::GpsStatus status, const gpsutils::TrackPoint& current, Clock::time_point now = Clock::now());
    gpsutils::GpsStatus gpsStatus() const { return myGPSStatus; }
    bool isPositionKnown() const { return myGPSStatus == gpsutils::GpsStatus::OK && myCurrentPosition.has_value(); }
    const std::optional<gpsutils::TrackPoint>& currentPosition() const { return myCurrentPosition; }
    gpsutils::TrackPoint* currentPositionPoint() { return myCurrentPosition ? &*myCurrentPosition : nullptr; }

    // Whether the position, at view pixel position of map, lies within 8 pixels of the next
    // waypoint: in view pixels, so that 8 pixels cover more ground zoomed out.
    bool isNextReached(QPoint position, GeoGraphable& map);

    // The target is the next waypoint when following, else the selected one. With a position
    // known and the waypoints locked: distance, heading and times to the target and along the
    // route; otherwise the target's coordinates and the route's length. None without a target
    // (the lines keep their texts).
    std::optional<InformationLines> informationLines(bool follow, bool locked);
    // Why the view shows no map or no current position: the maps folder is missing, holds no
    // map, there has been no GPS position (the view shows the centre of the maps), or the last
    // one is old (the view shows it, and says its age); empty while the fix is current.
    QString statusSentence(const TiledMap* map, Clock::time_point now = Clock::now()) const;
    // "45 s", "3 min", "2 h 05": how long ago, for the status sentence.
    static QString ageText(Clock::duration age);
    // The guidance line: the status sentence, else distance, bearing and time to the next
    // waypoint and to the end of the route, or how to add a waypoint.
    QString guidanceLine(const TiledMap* map);
    // The longest round length (1, 2 or 5 times a power of ten, in metres or nautical miles)
    // within a third of a view viewWidth pixels wide; kept until the scale, the width or the
    // units change. No bar (0 pixels) without a finite scale above 0.
    ScaleBar scaleBar(double pixelsPerMetre, int viewWidth);

private:
    MapTrack& myWaypoints;
    std::optional<gpsutils::TrackPoint> myCurrentPosition;
    Clock::time_point myPositionTime; // when myCurrentPosition was last current
    gpsutils::GpsStatus myGPSStatus = gpsutils::GpsStatus::NOK;
    ScaleBar myScaleBar;
    double myScaleBarScale = 0.0;
    int myScaleBarWidth = 0;
    int myScaleBarUnits = -1;
    gpsutils::GeoDirection tmpGD;
    QPoint tmpPt;
};

} // namespace roamtrace::maputils
