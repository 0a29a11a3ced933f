#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/GeoGraphable.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace roamtrace::maputils {

// Every calibrated map of a directory as one map, in the pixel space of the view that shows
// it: a display centre (a position at a view pixel) and a display scale of its own. For an
// area it picks the maps that cover it at a usable scale and draws them from the worst
// matching scale to the best; images are decoded when drawn and released when no longer
// used (usage counters, releaseUnusedMaps).
//
// It starts at the mean of its maps' centres, longitudes taken across 180 degrees when the
// maps lie on both sides of it (withoutJump in TiledMap.cpp), at the scale of the least detailed
// map there.
//
// A directory without any usable map draws only its background; its conversions work
// around 0 N 0 E at 1 pixel per metre.
class TiledMap : public GeoGraphable {
public:
    static constexpr double DEFSCALERANGE = 20.0;
    static constexpr std::int32_t MAXUSAGECOUNT = 32767;

    // Reads every reference file of the directory (no image is decoded).
    explicit TiledMap(const QString& imageDirFileName);
    TiledMap(const TiledMap&) = delete;
    TiledMap& operator=(const TiledMap&) = delete;

    // The position gp is shown at view pixel (gp.iX, gp.iY).
    void setMapCenter(const MapReferencePoint& gp);
    // The maps covering rD (view pixels). scaleRange < 0: all, most detailed first; 0..1:
    // all, the best match to the display scale last; > 1: as 0..1 without those whose scale
    // ratio exceeds scaleRange. The list is overwritten by the next call.
    const std::vector<CalibratedMap*>& findVisibleTiles(const QRect& rD, double scaleRange);
    void releaseUnusedMaps();
    double findCenterMaxScale(); // least detailed map at the centre
    double findCenterCloserScale(); // map nearest to the display scale at the centre
    double findCenterMinScale(); // most detailed map at the centre
    // Moves the centre by a drag of ptMove view pixels within a view of rFrame's size,
    // keeping it inside the set's bounds; ptMove becomes the move actually made.
    QPoint& moveCenterLimited(QPoint& ptMove, const QRect& rFrame);
    // The display scale, dScPixelOnMeters: set (view pixels per metre), or multiplied by
    // factor (a zoom gesture; no limit).
    void setScale(double pixelsPerMetre) { dScPixelOnMeters = pixelsPerMetre; }
    void rescale(double factor) { dScPixelOnMeters *= factor; }

    using GeoGraphable::getMapPointFromPosition;
    using GeoGraphable::getPointFromMap;
    QPoint& getMapPointFromPosition(
        gpsutils::GeoPoint& position, gpsutils::GeoDirection& scratch, QPoint& dest) override;
    gpsutils::GeoPoint& getPointFromMap(int x, int y, gpsutils::GeoPoint& dest) override;

    // Fills r with bgC, then draws the maps that cover r, clipped to r. A north-up map is
    // copied from a source rectangle; a rotated one is drawn through its fitted transform.
    // A source pixel is the square around its position (the model's pixel is its centre).
    // With g's SmoothPixmapTransform hint a map drawn at another scale than its own is
    // interpolated, which puts a pixel's drawn centre on its position at any fraction of a
    // view pixel; without it each view pixel shows the source pixel nearest its centre.
    void drawIn(QPainter& g, const QRect& r, const QColor& bgC);
    void free();

    int mapCount() const { return static_cast<int>(myTiledMaps.size()); }
    CalibratedMap& mapAt(int index) { return *myTiledMaps[static_cast<std::size_t>(index)]; }
    std::int32_t usageCount(int index) const { return myNumberOfUsage[static_cast<std::size_t>(index)]; }
    int decodedMapCount() const;
    qint64 decodedBytes() const;
    const QString& directory() const { return myDirMapsFileName; }
    // What the set left out, one text per problem naming the file: a folder that could not
    // be listed, reference files that were refused or are not calibrated. Each is also on
    // stderr once, when the set is read.
    const QStringList& problems() const { return myProblems; }

    double myMinLat = -90.0; // degrees; the union of the maps' bounds
    double myMaxLat = 90.0;
    double myMinLon = -180.0;
    double myMaxLon = 180.0;
    MapReferencePoint gpCenter;
    gpsutils::GeoDirection vpNorth;
    gpsutils::GeoDirection vpEast;
    double dScPixelOnMeters = 1.0; // view pixels per metre; written through setScale
    double dScAveragePixelOnMeters = 1.0; // mean scale of the maps

private:
    double centreScale(double mode, bool last);
    // A map whose fit is rotated or skewed, drawn through its own transform into area.
    void drawFitted(QPainter& g, CalibratedMap& m, const QRect& area);
    // A north-up map turned against the view's north across area (near a pole).
    bool isTurnedAgainstView(CalibratedMap& m, const QRect& area);
    // The view conversions without rounding.
    gpsutils::GeoPoint& positionOf(double x, double y, gpsutils::GeoPoint& dest);
    QPointF viewPointOf(gpsutils::GeoPoint& position);

    std::vector<CalibratedMap*> myMaps2Use;
    std::vector<double> myRatios; // of myMaps2Use, same order
    std::vector<std::unique_ptr<CalibratedMap>> myTiledMaps; // ascending scale
    std::vector<std::int32_t> myNumberOfUsage;
    QString myDirMapsFileName;
    QStringList myProblems;
    MapReferencePoint tmpMRP;
    gpsutils::GeoPoint myTmpUL;
    gpsutils::GeoPoint myTmpLR;
    gpsutils::GeoPoint myTmpPos;
    gpsutils::GeoDirection myTmpDir;
};

} // namespace roamtrace::maputils
