#pragma once

#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/gpsutils/io/UnitSystem.h"
#include "roamtrace/gpsutils/model/TrackProfile.h"

#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
class QSize;

namespace roamtrace {

// Draws the altitude and the speed profile of a track, one chart above the other, on any
// QPainter (a widget, an image, an SVG generator). The points are decimated to the chart's
// pixel columns first, keeping each column's least and greatest value, so drawing costs the
// same for a thousand points as for a million.
class TrackProfileRenderer {
public:
    explicit TrackProfileRenderer(const gpsutils::TrackProfile& profile) : myProfile(profile) { }

    gpsutils::TrackProfile::Axis axis = gpsutils::TrackProfile::Axis::Distance;
    // The units of the titles, the value scales and the distance axis.
    gpsutils::UnitSystem units = gpsutils::UnitSystem::metric();

    void render(QPainter& painter, const QRectF& area);

    // Writes the profile as an SVG or PNG file (by the name's extension) of the given size in
    // pixels; a problem whose reason names the file when it cannot.
    [[nodiscard]] gpsutils::Result<void> save(const QString& file, const QSize& size);

private:
    void renderChart(QPainter& painter, const QRectF& area, gpsutils::TrackProfile::Quantity q);

    const gpsutils::TrackProfile& myProfile;
    std::vector<gpsutils::TrackProfile::Column> myColumns; // reused between charts
    QPolygonF myLine;
    QPolygonF myArea;
};

} // namespace roamtrace
