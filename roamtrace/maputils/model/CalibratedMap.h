#pragma once

#include "roamtrace/gpsutils/geo/GeoDirection.h"
#include "roamtrace/gpsutils/geo/GeoPoint.h"
#include "roamtrace/gpsutils/io/Result.h"
#include "roamtrace/maputils/model/GeoGraphable.h"
#include "roamtrace/maputils/model/MapImage.h"
#include "roamtrace/maputils/model/MapReferenceLink.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"
#include "roamtrace/gpsutils/mapfiles/PlaneTransform.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace roamtrace::maputils {

class GridCalibration;

// The reference points are the core's (a map file format); the map model uses them as its own.
using gpsutils::MapReferencePoint;

// One map image with its reference points and map reference file (".mpr" beside the image).
// Both transforms live in the plane tangent to the Earth at the map's centre gpCenter
// (metres east, metres north):
// - PAIR: two reference points give one scale (pixels per metre) and the centre; the image is
//   taken as north up. Used with two points, or when more lie (nearly) in a line.
// - AFFINE: three or more points are fitted by least squares (rotation, skew, a scale per
//   axis), since every scan is a little rotated. The best pair is still chosen and written to
//   the reference file, so that a reader that knows only pairs reads the file alike.
// - GRID: three or more points all given in one projected grid (their gridCode) are fitted
//   in that grid's plane (GridCalibration), so that a scan aligned with its printed grid needs
//   no bending of a tangent plane; the tangent-plane fields then hold the affine fit closest
//   to it over the image, for what needs a centre, a scale and a rotation.
// Size, points, transform and bounds come from the reference file, so a map is placed and
// converted without decoding its image; the pixels are decoded when drawn and released with
// free().
//
// Used from one thread at a time.
class CalibratedMap : public GeoGraphable {
public:
    static constexpr const char* REFEXTENSION = ".mpr";
    static constexpr std::int32_t UNINITIALISEDSIZE = -1;
    static constexpr const char* COORDINATESMARKUP = "<coordinates>";

    // imageFileName: the image's path or its reference file's path.
    explicit CalibratedMap(const QString& imageFileName);
    CalibratedMap(const CalibratedMap&) = delete;
    CalibratedMap& operator=(const CalibratedMap&) = delete;
    ~CalibratedMap() override;

    enum class Fit { NONE, PAIR, AFFINE, GRID };

    // A map of the same image with this one's points, pair, transform and bounds, for a
    // worker thread: it decodes its own pixels (or shares the whole image already decoded,
    // copied on write), so that the two maps never touch each other's state.
    std::unique_ptr<CalibratedMap> calibrationCopy() const;

    // (Re)reads the reference file and computes the transform (best pair, then the fit of all
    // points). A missing or unreadable file leaves the map without points, uncalibrated; a file
    // that exists but is refused, or is read only in part, is said on stderr once and in
    // referenceText().
    void initCalibratedMap();
    // The reference file this map was opened with: the path given, or the image's path with
    // ".mpr"; never the name that line 1 of the file gives.
    QString getReferenceFileName() const;
    // Why the reference file could not be read, or what of it was left out; empty when read
    // whole or absent.
    const QString& referenceText() const { return myReference.text(); }
    // Line 1 of the reference file names an image other than this map's (another map's
    // reference file, copied or renamed); saving then rewrites the other map's name.
    bool namesOtherImage() const { return !myReference.namedImage().isEmpty(); }
    const QString& namedImage() const { return myReference.namedImage(); }
    // Writes the reference file atomically, naming this map's image on line 1; the map is no
    // longer modified. A problem (the map still modified) when fRef lies outside the map's
    // folder, when fRef is the reference file read only in part (its unread lines named), when
    // the image size is unknown, when fRef exists and cannot be written (nothing written then)
    // or on any write failure.
    [[nodiscard]] gpsutils::Result<void> saveReferenceFile(const QString& fRef);

    // The image, decoded first when not in memory; null when it cannot be decoded (the reason
    // is on stderr once and in imageProblem()). Pixel access goes through the QImage too.
    const QImage& getImageMap();
    const QImage& getImageDataMap() { return getImageMap(); }
    void initCalibratedMapImage(); // decodes stMapFileName
    // Installs img as the image; imgW, imgH follow it; the transform is not recomputed.
    void initCalibratedMapImage(const QImage& img);
    void setImageMap(const QImage& img) { initCalibratedMapImage(img); }
    void free();
    bool isImageInMemory() const { return myImage.isInMemory(); }
    qint64 decodedBytes() const { return myImage.decodedBytes(); }
    // Why the image cannot be decoded; none until a decode fails.
    const std::optional<gpsutils::Problem>& imageProblem() const { return myImage.problem(); }
    // "FILE is damaged: only its upper N% could be read", once the image was decoded.
    const QString& imageDamageText() const { return myImage.damageText(); }
    // Draws the source rectangle of the image (image pixels) into target, decoding only what
    // is drawn for a large image (see MapImage). Nothing is drawn when it cannot be decoded.
    void drawImageRegion(QPainter& painter, const QRectF& target, const QRect& source);

    // The transform of the pair at idxRP1, idxRP2 (the fit becomes PAIR); false (nothing
    // changed) for an uncalibrated map or a pair without a finite scale.
    [[nodiscard]] bool computeTransformValues();
    // The transform of pt1, pt2. A pair sharing a position or a pixel has no finite scale:
    // false, and the transform stays as it was.
    [[nodiscard]] bool computeTransformValues(MapReferencePoint& pt1, MapReferencePoint& pt2);
    bool isCalibrated() const;

    using GeoGraphable::getMapPointFromPosition;
    using GeoGraphable::getPointFromMap;
    QPoint& getMapPointFromPosition(
        gpsutils::GeoPoint& position, gpsutils::GeoDirection& scratch, QPoint& dest) override;
    gpsutils::GeoPoint& getPointFromMap(int x, int y, gpsutils::GeoPoint& dest) override;

    // Chooses the pair whose transform puts every reference point nearest to its own pixel
    // (least sum of squared pixel errors), then fits all points (fitAffine) when there are
    // three or more; the pair's transform stays when they do not fit. Every pair is ranked in
    // constant time on a tangent plane at the first point; the few best are then measured
    // exactly, so n points cost O(n²).
    void findOptimalRefPoint();

    // The least-squares affine transform of every reference point in the tangent plane at
    // the position of the centre pixel. False, the transform unchanged, with fewer than three
    // points, points (nearly) in a line, or a mirrored or non-finite result.
    [[nodiscard]] bool fitAffine();
    // Installs an affine transform from outside (an imported calibration): planeToPixel maps
    // metres east and north in the plane tangent at centre to image pixels (x right, y down).
    // False, nothing changed, for a singular, mirrored or non-finite transform. The pair
    // indexes are left as they are; bounds and scale follow.
    [[nodiscard]] bool setAffine(const gpsutils::GeoPoint& centre, const gpsutils::PlaneTransform& planeToPixel);
    Fit fit() const { return myFit; }
    // Metres east, north in the plane tangent at gpCenter to image pixels, for either fit
    // (identity while uncalibrated); pixelToPlane() is its inverse.
    const gpsutils::PlaneTransform& planeToPixel() const { return myPlaneToPixel; }
    const gpsutils::PlaneTransform& pixelToPlane() const { return myPixelToPlane; }
    // The conversions without rounding to whole pixels.
    QPointF pixelOf(gpsutils::GeoPoint& position, gpsutils::GeoDirection& scratch);
    gpsutils::GeoPoint& positionOf(double x, double y, gpsutils::GeoPoint& dest);
    // Pixels between reference point k and where the transform puts its position; 0 while
    // uncalibrated.
    double residual(std::size_t k);
    double maxResidual();
    // Under a grid fit, the grid's metres between point k's position and where the fit puts
    // its pixel; none for the other fits.
    std::optional<double> residualMetres(std::size_t k) const;
    // The grid of a grid fit, or null.
    const GridCalibration* grid() const { return myGrid.get(); }
    // Why the grid every point was given in is not used ("EPSG:4326 ... is not a projected
    // grid"); empty when it is, or when the points share none.
    const std::string& gridProblem() const { return myGridProblem; }
    // Clockwise angle of the image against north up, degrees (0 for the pair transform).
    double rotationDegrees() const;
    // Which fit is in use, for people (FitDescription).
    QString fitDescription();
    // The reference point whose pixel is nearest to p (image pixels) within maxD pixels
    // (included; the lower index wins a tie), or nullptr.
    MapReferencePoint* findClosestReferencepoint(QPoint p, double maxD);
    // Positions of a KML path onto the reference points, in order (see KmlPathReader); the
    // map is then modified and recalibrated. Returns the number of points given a position,
    // or the problem when the file cannot be read (nothing changes then).
    [[nodiscard]] gpsutils::Result<int> initReferenceLocationsFromKML(const QString& fKML);

    // The edits of the reference points: each marks the map modified and recalibrates it
    // (findOptimalRefPoint: the best pair, then the fit of all points). False, nothing
    // changed, for an index past the list.
    void addReferencePoint(const MapReferencePoint& point);
    [[nodiscard]] bool moveReferencePoint(std::size_t index, QPoint pixel);
    // gridCode: the EPSG code of the grid the position was given in, 0 for degrees.
    [[nodiscard]] bool setReferencePosition(std::size_t index, double latDeg, double lonDeg, int gridCode = 0);
    [[nodiscard]] bool removeReferencePoint(std::size_t index);
    // The best pair chosen again; the map is modified when the pair changed (returns true).
    bool recalibrate();
    // The reference points or the pair differ from the reference file: after an edit, a KML
    // import or a new pair, until the file is saved. Not after loading.
    bool isMapModified() const { return myIsMapModified; }
    // The pixels of area (image pixels) copied into tile, whose buffer is reused while its size
    // and format fit; what lies outside the image is black. A large image not in memory is read
    // by region; one decoded whole stays in memory, its size then known. The decode's problem
    // when the pixels cannot be decoded.
    [[nodiscard]] gpsutils::Result<void> copyPixels(const QRect& area, QImage& tile);
    // Moves the image out without decoding (null when none), so that its buffer can be reused.
    QImage takeImage() { return myImage.take(); }
    // Makes this the map of imageFileName, with the reference file beside it (not read) and img
    // as its pixels, calibrated from vRefPoints as they stand (findOptimalRefPoint).
    void initCalibratedMap(const QString& imageFileName, const QImage& img);

    std::vector<MapReferencePoint> vRefPoints;
    std::int32_t idxRP1 = -1;
    std::int32_t idxRP2 = -1;
    std::int32_t imgW = UNINITIALISEDSIZE;
    std::int32_t imgH = UNINITIALISEDSIZE;
    QString stMapFileName;
    gpsutils::GeoPoint gpCenter;
    gpsutils::GeoDirection vpNorth;
    gpsutils::GeoDirection vpEast;
    double dScPixelOnMeters = 0.0; // pixels per metre; 0 until a transform is computed
    double maxLat = 0.0; // degrees, of pixel (0, 0)
    double minLon = 0.0;
    double minLat = 0.0; // degrees, of pixel (imgW - 1, imgH - 1)
    double maxLon = 0.0;

private:
    CalibratedMap() = default; // calibrationCopy()

    // Squared pixel error of every point under the current transform.
    double pairError();
    void computeBounds();
    [[nodiscard]] bool installAffine(const gpsutils::GeoPoint& centre, const gpsutils::PlaneTransform& planeToPixel);
    // The fit in the plane of the grid every point was given in; false (the grid dropped)
    // when they share none, are fewer than three or do not fit.
    [[nodiscard]] bool fitGrid();

    Fit myFit = Fit::NONE;
    // After an edit of the reference points: modified, and the best pair chosen and fitted again.
    void pointsEdited();
    bool myIsMapModified = false;
    gpsutils::PlaneTransform myPlaneToPixel;
    gpsutils::PlaneTransform myPixelToPlane;

    std::unique_ptr<GridCalibration> myGrid; // with Fit::GRID only
    std::string myGridProblem; // why the points' grid could not be opened, or empty
    MapImage myImage;
    MapReferenceLink myReference;
    gpsutils::GeoDirection myScratch;
    QPoint myScratchPixel;
};

} // namespace roamtrace::maputils
