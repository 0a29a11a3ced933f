#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/FitDescription.h"
#include "roamtrace/maputils/model/GridCalibration.h"
#include "roamtrace/maputils/model/MapBounds.h"

#include "roamtrace/gpsutils/mapfiles/TangentPlaneFit.h"
#include "roamtrace/gpsutils/mapfiles/KmlPathReader.h"
#include "roamtrace/gpsutils/mapfiles/MapReferenceFile.h"
#include "roamtrace/gpsutils/mapfiles/PairRanking.h"
#include "roamtrace/gpsutils/mapfiles/TangentPlane.h"

#include "roamtrace/gpsutils/io/Converters.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;
using gpsutils::KmlPathReader;
using gpsutils::MapReferenceFile;
using gpsutils::PairRanking;
using gpsutils::PlaneTransform;
using gpsutils::TangentPlane;

namespace {

std::filesystem::path toPath(const QString& s)
{
    return std::filesystem::path(s.toStdString());
}

gpsutils::Problem problem(const QString& text)
{
    return gpsutils::Problem(text.toStdString());
}

} // namespace

CalibratedMap::CalibratedMap(const QString& imageFileName)
    : stMapFileName(imageFileName),
      myReference(QString::fromStdString(MapReferenceFile::referenceFileName(imageFileName.toStdString())))
{
    initCalibratedMap();
}

CalibratedMap::~CalibratedMap() = default;

std::unique_ptr<CalibratedMap> CalibratedMap::calibrationCopy() const
{
    std::unique_ptr<CalibratedMap> copy(new CalibratedMap());
    copy->vRefPoints = vRefPoints;
    copy->idxRP1 = idxRP1;
    copy->idxRP2 = idxRP2;
    copy->imgW = imgW;
    copy->imgH = imgH;
    copy->stMapFileName = stMapFileName;
    copy->gpCenter = gpCenter;
    copy->vpNorth = vpNorth;
    copy->vpEast = vpEast;
    copy->dScPixelOnMeters = dScPixelOnMeters;
    copy->maxLat = maxLat;
    copy->minLon = minLon;
    copy->minLat = minLat;
    copy->maxLon = maxLon;
    copy->myFit = myFit;
    copy->myPlaneToPixel = myPlaneToPixel;
    copy->myPixelToPlane = myPixelToPlane;
    if (myGrid)
        copy->myGrid = myGrid->copy();
    if (myFit == Fit::GRID && !copy->myGrid)
        copy->myFit = Fit::AFFINE; // the grid's closest affine fit, should the grid not open again
    copy->myReference = myReference;
    copy->myImage.setFileName(stMapFileName);
    if (!myImage.wholeImage().isNull())
        copy->myImage.install(myImage.wholeImage());
    return copy;
}

QString CalibratedMap::getReferenceFileName() const
{
    return myReference.fileName();
}

void CalibratedMap::initCalibratedMap()
{
    myIsMapModified = false; // the points of the file
    myImage.free();
    myFit = Fit::NONE;
    myGrid.reset();
    vRefPoints.clear();
    MapReferenceFile file = myReference.read(stMapFileName);
    myImage.setFileName(stMapFileName);
    if (file.linesRead >= 2) {
        imgW = file.width;
        imgH = file.height;
    }
    if (file.linesRead < 3) {
        idxRP1 = -1;
        idxRP2 = -1;
        return;
    }
    idxRP1 = file.idxRP1;
    idxRP2 = file.idxRP2;
    vRefPoints = std::move(file.points);
    findOptimalRefPoint();
    if (isCalibrated()) {
        computeBounds();
    }
}

void CalibratedMap::computeBounds()
{
    const MapBounds b = MapBounds::of(*this);
    minLat = b.minLat, maxLat = b.maxLat, minLon = b.minLon, maxLon = b.maxLon;
}

bool CalibratedMap::isCalibrated() const
{
    if (myFit == Fit::AFFINE || myFit == Fit::GRID) {
        return true;
    }
    const auto n = static_cast<std::int32_t>(vRefPoints.size());
    return idxRP1 >= 0 && idxRP1 < n && idxRP2 >= 0 && idxRP2 < n && dScPixelOnMeters > 0.0 &&
        std::isfinite(dScPixelOnMeters);
}

bool CalibratedMap::computeTransformValues()
{
    const auto n = static_cast<std::int32_t>(vRefPoints.size());
    if (idxRP1 < 0 || idxRP1 >= n || idxRP2 < 0 || idxRP2 >= n) {
        return false;
    }
    return computeTransformValues(
        vRefPoints[static_cast<std::size_t>(idxRP1)], vRefPoints[static_cast<std::size_t>(idxRP2)]);
}

bool CalibratedMap::computeTransformValues(MapReferencePoint& pt1, MapReferencePoint& pt2)
{
    const int w2 = imgW / 2;
    const int h2 = imgH / 2;
    if (!TangentPlane::pairTransform(pt1, pt2, w2, h2, dScPixelOnMeters, gpCenter, vpNorth, vpEast)) {
        return false;
    }
    myFit = Fit::PAIR;
    myPlaneToPixel = PlaneTransform::northUp(dScPixelOnMeters, w2, h2);
    // A scale too small to invert (within 1e-12 of 0) leaves the identity.
    myPixelToPlane = PlaneTransform();
    static_cast<void>(myPlaneToPixel.inverse(myPixelToPlane));
    return true;
}

bool CalibratedMap::fitAffine()
{
    const std::size_t n = vRefPoints.size();
    if (n < 3 || imgW <= 0 || imgH <= 0) {
        return false;
    }
    GeoPoint firstGuess;
    firstGuess.copyFrom(isCalibrated() ? gpCenter : static_cast<GeoPoint&>(vRefPoints[0]));
    gpsutils::TangentPlaneFit fit;
    if (!fit.fit(firstGuess, imgW / 2, imgH / 2, vRefPoints)) {
        return false;
    }
    return installAffine(fit.centre(), fit.planeToPixel());
}

bool CalibratedMap::setAffine(const GeoPoint& centre, const PlaneTransform& planeToPixel)
{
    if (!planeToPixel.isUnmirrored()) {
        return false;
    }
    GeoPoint c;
    c.copyFrom(centre);
    c.computeCartesian();
    if (!installAffine(c, planeToPixel)) {
        return false;
    }
    if (imgW > 0 && imgH > 0) {
        computeBounds();
    }
    return true;
}

bool CalibratedMap::installAffine(const GeoPoint& centre, const PlaneTransform& planeToPixel)
{
    PlaneTransform inverse;
    if (!planeToPixel.inverse(inverse)) {
        return false;
    }
    gpCenter.initialise();
    gpCenter.copyFrom(centre);
    gpCenter.computeCartesian();
    GeoDirection::vectorsNorthEast(gpCenter, vpNorth, vpEast);
    myPlaneToPixel = planeToPixel;
    myPixelToPlane = inverse;
    dScPixelOnMeters = std::sqrt(std::fabs(planeToPixel.determinant()));
    myFit = Fit::AFFINE;
    return true;
}

bool CalibratedMap::fitGrid()
{
    myGridProblem.clear();
    const std::int32_t code = MapReferenceFile::commonGridCode(vRefPoints);
    if (code == 0 || vRefPoints.size() < 3 || imgW <= 0 || imgH <= 0) {
        myGrid.reset();
        return false;
    }
    if (!myGrid || myGrid->code() != code) {
        myGrid = GridCalibration::open(code, myGridProblem);
    }
    // Centre, scale and rotation for what needs them (the tile placing, a map set's scale).
    gpsutils::TangentPlaneFit plane;
    if (!myGrid || !myGrid->fit(vRefPoints) || !myGrid->tangentFit(imgW, imgH, plane) ||
        !installAffine(plane.centre(), plane.planeToPixel())) {
        myGrid.reset();
        return false;
    }
    myFit = Fit::GRID;
    return true;
}

std::optional<double> CalibratedMap::residualMetres(std::size_t k) const
{
    if (myFit != Fit::GRID || !myGrid || k >= vRefPoints.size()) {
        return std::nullopt;
    }
    const double metres = myGrid->residualMetres(vRefPoints[k]);
    return metres >= 0 ? std::optional<double>(metres) : std::nullopt;
}

QPointF CalibratedMap::pixelOf(GeoPoint& position, GeoDirection& scratch)
{
    if (myFit == Fit::GRID) {
        double x = 0, y = 0;
        if (myGrid->pixelOf(position.getLat(), position.getLon(), x, y)) {
            return { x, y };
        }
    }
    const PlaneTransform::Point p =
        myPlaneToPixel.apply(TangentPlane::planeOf(gpCenter, vpNorth, vpEast, position, scratch));
    return { p.x, p.y };
}

GeoPoint& CalibratedMap::positionOf(double x, double y, GeoPoint& dest)
{
    if (myFit == Fit::GRID) {
        double lat = 0, lon = 0;
        if (myGrid->positionOf(x, y, lat, lon)) {
            dest.setPosition(lat, lon);
            dest.altSeaLevel = 0.0;
            dest.computeCartesian();
            return dest;
        }
    }
    const PlaneTransform::Point m = myPixelToPlane.apply(x, y);
    // The inverse of pixelOf, whose plane coordinates are the chord's parts along east and
    // north (the orthographic projection): the point of the sphere above (e, n) lies in the
    // direction of (e, n) stretched by R / sqrt(R^2 - e^2 - n^2), which moveBy's radial step
    // onto the sphere then reaches. Unstretched, a point 30 degrees from the centre came back
    // 3.4 degrees short of where pixelOf put it; a few kilometres out the two differ by
    // micrometres. Beyond the horizon (no point of the sphere) the stretch stops at the edge.
    constexpr double R = GeoPoint::ER;
    const double r2 = std::min(m.x * m.x + m.y * m.y, 0.999999 * R * R);
    const double k = R / std::sqrt(R * R - r2);
    return gpCenter.moveBy(true, vpEast, m.x * k, vpNorth, m.y * k, dest);
}

GeoPoint& CalibratedMap::getPointFromMap(int x, int y, GeoPoint& dest)
{
    if (myFit == Fit::AFFINE || myFit == Fit::GRID) {
        return positionOf(x, y, dest);
    }
    return TangentPlane::pixelToPosition(gpCenter, vpNorth, vpEast, dScPixelOnMeters, imgW / 2, imgH / 2, x, y, dest);
}

QPoint& CalibratedMap::getMapPointFromPosition(GeoPoint& position, GeoDirection& scratch, QPoint& dest)
{
    if (myFit == Fit::AFFINE || myFit == Fit::GRID) {
        // Rounded as the pair transform rounds.
        const QPointF p = pixelOf(position, scratch);
        dest.setX(gpsutils::Converters::toInt(p.x() + 0.5));
        dest.setY(gpsutils::Converters::toInt(p.y() + 0.5));
        return dest;
    }
    std::int32_t x = 0;
    std::int32_t y = 0;
    TangentPlane::positionToPixel(
        gpCenter, vpNorth, vpEast, dScPixelOnMeters, imgW / 2, imgH / 2, position, scratch, x, y);
    dest.setX(x);
    dest.setY(y);
    return dest;
}

double CalibratedMap::residual(std::size_t k)
{
    if (!isCalibrated() || k >= vRefPoints.size()) {
        return 0.0;
    }
    MapReferencePoint& p = vRefPoints[k];
    const QPointF at = pixelOf(p, myScratch);
    return std::hypot(at.x() - p.iX, at.y() - p.iY);
}

double CalibratedMap::maxResidual()
{
    double worst = 0.0;
    for (std::size_t k = 0; k < vRefPoints.size(); ++k) {
        worst = std::max(worst, residual(k));
    }
    return worst;
}

double CalibratedMap::rotationDegrees() const
{
    if (myFit == Fit::GRID) {
        return myGrid->planeFit().gridToPixel().rotationDegrees(); // against the grid's north
    }
    if (myFit != Fit::AFFINE) {
        return 0.0;
    }
    return myPlaneToPixel.rotationDegrees();
}

QString CalibratedMap::fitDescription()
{
    return FitDescription::of(*this);
}

double CalibratedMap::pairError()
{
    double error = 0.0;
    for (std::size_t k = vRefPoints.size(); k-- > 0;) {
        MapReferencePoint& p = vRefPoints[k];
        getMapPointFromPosition(p, myScratch, myScratchPixel);
        const double ex = static_cast<double>(myScratchPixel.x()) - p.iX;
        const double ey = static_cast<double>(myScratchPixel.y()) - p.iY;
        error += ex * ex + ey * ey;
    }
    return error;
}

void CalibratedMap::findOptimalRefPoint()
{
    if (vRefPoints.size() < 2) {
        idxRP1 = -1;
        idxRP2 = -1;
        myFit = Fit::NONE;
        return;
    }
    // The few best pairs on the plane, measured exactly in the order of the full search
    // (higher indexes first), so that its choice among equals is kept.
    std::vector<PairRanking::Candidate> best;
    PairRanking::rank(vRefPoints, best);
    double least = 1e10;
    for (const PairRanking::Candidate& c : best) {
        if (!computeTransformValues(
                vRefPoints[static_cast<std::size_t>(c.i)], vRefPoints[static_cast<std::size_t>(c.j)])) {
            continue;
        }
        const double error = pairError();
        if (error < least) {
            idxRP1 = c.i;
            idxRP2 = c.j;
            least = error;
        }
    }
    // Indexes that survive from the file but name no usable pair leave the map uncalibrated.
    if (!computeTransformValues()) {
        idxRP1 = -1;
        idxRP2 = -1;
        dScPixelOnMeters = 0.0;
        myFit = Fit::NONE;
    }
    // Fewer than three points, or points in a line: the pair's calibration above stays.
    if (!fitGrid()) {
        static_cast<void>(fitAffine());
    }
}

MapReferencePoint* CalibratedMap::findClosestReferencepoint(QPoint p, double maxD)
{
    double best = maxD * maxD;
    MapReferencePoint* result = nullptr;
    for (std::size_t k = vRefPoints.size(); k-- > 0;) {
        MapReferencePoint& rp = vRefPoints[k];
        const double dx = static_cast<double>(p.x()) - rp.iX;
        const double dy = static_cast<double>(p.y()) - rp.iY;
        const double d = dx * dx + dy * dy;
        if (d <= best) {
            best = d;
            result = &rp;
        }
    }
    return result;
}

gpsutils::Result<int> CalibratedMap::initReferenceLocationsFromKML(const QString& fKML)
{
    gpsutils::Result<int> given = KmlPathReader::applyFile(toPath(fKML), vRefPoints);
    if (given) {
        pointsEdited();
    }
    return given;
}

void CalibratedMap::pointsEdited()
{
    myIsMapModified = true;
    findOptimalRefPoint();
}

void CalibratedMap::addReferencePoint(const MapReferencePoint& point)
{
    vRefPoints.push_back(point);
    pointsEdited();
}

bool CalibratedMap::moveReferencePoint(std::size_t index, QPoint pixel)
{
    if (index >= vRefPoints.size()) {
        return false;
    }
    vRefPoints[index].iX = pixel.x();
    vRefPoints[index].iY = pixel.y();
    pointsEdited();
    return true;
}

bool CalibratedMap::setReferencePosition(std::size_t index, double latDeg, double lonDeg, int gridCode)
{
    if (index >= vRefPoints.size()) {
        return false;
    }
    vRefPoints[index] = MapReferencePoint(latDeg, lonDeg, vRefPoints[index].iX, vRefPoints[index].iY);
    vRefPoints[index].gridCode = gridCode;
    pointsEdited();
    return true;
}

bool CalibratedMap::removeReferencePoint(std::size_t index)
{
    if (index >= vRefPoints.size()) {
        return false;
    }
    vRefPoints.erase(vRefPoints.begin() + static_cast<std::ptrdiff_t>(index));
    pointsEdited();
    return true;
}

bool CalibratedMap::recalibrate()
{
    const std::int32_t idx1 = idxRP1;
    const std::int32_t idx2 = idxRP2;
    findOptimalRefPoint();
    const bool changed = idxRP1 != idx1 || idxRP2 != idx2;
    myIsMapModified = myIsMapModified || changed;
    return changed;
}

gpsutils::Result<void> CalibratedMap::saveReferenceFile(const QString& fRef)
{
    if (gpsutils::Result<void> allowed = myReference.allows(fRef); !allowed) {
        return allowed;
    }
    MapReferenceFile file;
    file.imageName = QFileInfo(stMapFileName).fileName().toStdString();
    if (imgW == UNINITIALISEDSIZE) {
        // The header tells the size; no need to decode the pixels.
        const QSize size = myImage.readSize();
        if (size.isValid()) {
            imgW = size.width();
            imgH = size.height();
        }
    }
    if (imgW < 1 || imgH < 1) {
        return problem(QStringLiteral("cannot write %1: the size of %2 is unknown (%3)")
                           .arg(fRef, stMapFileName,
                               myImage.problem() ? QString::fromStdString(myImage.problem()->text())
                                                 : QStringLiteral("unreadable image")));
    }
    file.width = imgW;
    file.height = imgH;
    file.idxRP1 = idxRP1;
    file.idxRP2 = idxRP2;
    file.points = vRefPoints;
    gpsutils::Result<void> written = myReference.write(fRef, file);
    if (written)
        myIsMapModified = false;
    return written;
}

const QImage& CalibratedMap::getImageMap()
{
    initCalibratedMapImage();
    return myImage.image();
}

void CalibratedMap::initCalibratedMapImage()
{
    // A decoded image is installed like any other: the size follows it.
    const QImage& img = myImage.image();
    if (!img.isNull()) {
        imgW = img.width();
        imgH = img.height();
    }
}

void CalibratedMap::initCalibratedMapImage(const QImage& img)
{
    myImage.install(img);
    if (!img.isNull()) {
        imgW = img.width();
        imgH = img.height();
    }
}

void CalibratedMap::free()
{
    myImage.free();
}

void CalibratedMap::drawImageRegion(QPainter& painter, const QRectF& target, const QRect& source)
{
    myImage.draw(painter, target, source, QSize(imgW, imgH));
}

gpsutils::Result<void> CalibratedMap::copyPixels(const QRect& area, QImage& tile)
{
    if (gpsutils::Result<void> copied = myImage.copyRegion(area, QSize(imgW, imgH), tile); !copied) {
        return copied;
    }
    if (isImageInMemory()) {
        initCalibratedMapImage(); // decoded whole: its size is known now
    }
    return {};
}

void CalibratedMap::initCalibratedMap(const QString& imageFileName, const QImage& img)
{
    stMapFileName = imageFileName;
    myReference =
        MapReferenceLink(QString::fromStdString(MapReferenceFile::referenceFileName(imageFileName.toStdString())));
    myImage.setFileName(imageFileName);
    initCalibratedMapImage(img);
    findOptimalRefPoint();
    if (isCalibrated()) {
        computeBounds();
    }
}

} // namespace roamtrace::maputils
