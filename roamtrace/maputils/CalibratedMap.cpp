/*
 * Ties a map image to positions on the ground through reference points, each a pixel with its
 * position. Loading reads the reference file beside the image, tries the pairs of points and keeps
 * the one whose transform fits all points best. The transform (gpCenter, vpNorth, vpEast and
 * dScPixelOnMeters) is shared state that every successful trial overwrites, and both conversion
 * directions read it. It depends on the image size, so the size must be set before a pair is
 * tried. saveSubMap() uses the same steps to give a cut-out tile a calibration of its own.
 */
#include "roamtrace/maputils/CalibratedMap.h"

#include "roamtrace/gpsutils/formats/KmlPathReader.h"
#include "roamtrace/gpsutils/formats/MapReferenceFile.h"
#include "roamtrace/maputils/TangentPlane.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unistd.h>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;

namespace {

std::filesystem::path toPath(const QString& s)
{
    return std::filesystem::path(s.toStdString());
}

// An existing file that cannot be written (or is no file) is left alone by every save.
bool existsReadOnly(const QString& file)
{
    const QFileInfo info(file);
    const QByteArray name = file.toLocal8Bit();
    return info.exists() && (!info.isFile() || ::access(name.constData(), W_OK) != 0);
}

// Returns false in every case, so a caller can report and leave in one statement; error may be
// null.
bool setError(std::string* error, const QString& text)
{
    if (error) {
        *error = text.toStdString();
    }
    return false;
}

} // namespace

CalibratedMap::CalibratedMap(const QString& imageFileName) : stMapFileName(imageFileName)
{
    initCalibratedMap();
}

QString CalibratedMap::getReferenceFileName() const
{
    return QString::fromStdString(MapReferenceFile::referenceFileName(stMapFileName.toStdString()));
}

void CalibratedMap::initCalibratedMap()
{
    myImage.free();
    const QString refName = getReferenceFileName();
    const QString dir = QFileInfo(refName).path();
    vRefPoints.clear();
    MapReferenceFile file;
    file.read(toPath(refName));
    // The number of lines read decides how much is taken over: one gives the image name, two the
    // size, three the index pair and the points. With fewer than three the map stays uncalibrated,
    // which is not reported as an error.
    if (file.linesRead >= 1) {
        // Only the name: the image always lies beside its reference file.
        stMapFileName = dir + '/' + QFileInfo(QString::fromStdString(file.imageName)).fileName();
    }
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
    // The pair from the file is only a fallback, replaced as soon as the search finds a usable
    // one.
    idxRP1 = file.idxRP1;
    idxRP2 = file.idxRP2;
    vRefPoints = std::move(file.points);
    findOptimalRefPoint();
    if (isCalibrated()) {
        computeBounds();
    }
}

// Takes the bounds from the top left and bottom right pixels alone, which presumes an image with
// north up. The transform must be valid before the call.
void CalibratedMap::computeBounds()
{
    GeoPoint corner;
    getPointFromMap(0, 0, corner);
    maxLat = corner.lat;
    minLon = corner.lon;
    getPointFromMap(imgW - 1, imgH - 1, corner);
    minLat = corner.lat;
    maxLon = corner.lon;
}

bool CalibratedMap::isCalibrated() const
{
    const auto n = static_cast<std::int32_t>(vRefPoints.size());
    return idxRP1 >= 0 && idxRP1 < n && idxRP2 >= 0 && idxRP2 < n && dScPixelOnMeters > 0.0 &&
           std::isfinite(dScPixelOnMeters);
}

// The indexes may come straight from a file, so they are checked against the points before use.
bool CalibratedMap::computeTransformValues()
{
    const auto n = static_cast<std::int32_t>(vRefPoints.size());
    if (idxRP1 < 0 || idxRP1 >= n || idxRP2 < 0 || idxRP2 >= n) {
        return false;
    }
    return computeTransformValues(vRefPoints[static_cast<std::size_t>(idxRP1)],
                                  vRefPoints[static_cast<std::size_t>(idxRP2)]);
}

// Only pt1 fixes where the map lies; pt2 contributes nothing but the scale, so swapping the two
// can change the result. The scale is pixels per unit of distance(): points 300 pixels across and
// 400 down from each other are 500 pixels apart, and a distance of 1000 gives 0.5.
bool CalibratedMap::computeTransformValues(MapReferencePoint& pt1, MapReferencePoint& pt2)
{
    const double dx = static_cast<double>(pt2.iX) - pt1.iX;
    const double dy = static_cast<double>(pt2.iY) - pt1.iY;
    const double scale = std::sqrt(dx * dx + dy * dy) / pt1.distance(pt2);
    // Two points on one pixel or one position give no scale (0 or infinite).
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        // Nothing has been stored yet, so the transform of an earlier pair stays in place.
        return false;
    }
    dScPixelOnMeters = scale;
    const int w2 = imgW / 2;
    const int h2 = imgH / 2;
    GeoDirection::vectorsNorthEast(pt1, vpNorth, vpEast);
    // Moves from pt1 to the image centre; rows grow downwards, hence the opposite sign for north.
    // In an image of 1000 by 800 with pt1 at pixel (100, 600) and scale 0.5, that is 400 / 0.5 =
    // 800 east and 200 / 0.5 = 400 north.
    pt1.moveBy(true, vpEast, (w2 - static_cast<double>(pt1.iX)) / scale, vpNorth,
               (static_cast<double>(pt1.iY) - h2) / scale, gpCenter);
    // The directions found at pt1 hold only there; the conversions start from the centre and need
    // its own.
    GeoDirection::vectorsNorthEast(gpCenter, vpNorth, vpEast);
    return true;
}

GeoPoint& CalibratedMap::getPointFromMap(int x, int y, GeoPoint& dest)
{
    // gpCenter belongs to pixel (imgW / 2, imgH / 2), so these halves must equal those used in
    // computeTransformValues().
    return TangentPlane::pixelToPosition(gpCenter, vpNorth, vpEast, dScPixelOnMeters, imgW / 2,
                                         imgH / 2, x, y, dest);
}

QPoint& CalibratedMap::getMapPointFromPosition(GeoPoint& position, GeoDirection& scratch,
                                               QPoint& dest)
{
    return TangentPlane::positionToPixel(gpCenter, vpNorth, vpEast, dScPixelOnMeters, imgW / 2,
                                         imgH / 2, position, scratch, dest);
}

// Sums the squared pixel distances between where the current transform puts each point and where
// it was marked; a point off by 3 and 4 pixels adds 25. Call it only after
// computeTransformValues() succeeded for the pair to be judged.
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

// Tries every ordered pair, as the first point of a pair is the anchor. Ten points make 90 pairs
// with ten conversions each, so the work grows with the cube of the count. The loop leaves the
// transform of the last usable pair behind, which is why the winner's is computed again at the
// end.
void CalibratedMap::findOptimalRefPoint()
{
    const auto n = static_cast<std::int32_t>(vRefPoints.size());
    if (n < 2) {
        idxRP1 = -1;
        idxRP2 = -1;
        return;
    }
    double best = 1e10;
    for (std::int32_t i = n - 1; i >= 0; --i) {
        for (std::int32_t j = n - 1; j >= 0; --j) {
            if (j == i || !computeTransformValues(vRefPoints[static_cast<std::size_t>(i)],
                                                  vRefPoints[static_cast<std::size_t>(j)])) {
                continue;
            }
            const double error = pairError();
            // Among equal errors the pair tried first stays; an error of 1e10 or more, or NaN, is
            // not taken.
            if (error < best) {
                idxRP1 = i;
                idxRP2 = j;
                best = error;
            }
        }
    }
    // Indexes that survive from the file but name no usable pair leave the map uncalibrated.
    if (!computeTransformValues()) {
        idxRP1 = -1;
        idxRP2 = -1;
        // A trial may have left a positive scale; zero keeps isCalibrated() false.
        dScPixelOnMeters = 0.0;
    }
}

// maxD is in pixels and inclusive; among equally near points the lowest index wins. The result is
// null when none is near enough, and otherwise points into vRefPoints, so it must not be kept
// across a change of that vector.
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

// Changes only the points; the chosen pair and the transform stay as they were until
// findOptimalRefPoint() runs again.
int CalibratedMap::initReferenceLocationsFromKML(const QString& fKML, std::string* error)
{
    return KmlPathReader::applyFile(toPath(fKML), vRefPoints, error);
}

bool CalibratedMap::saveReferenceFile(const QString& fRef, std::string* error)
{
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
    file.width = imgW;
    file.height = imgH;
    file.idxRP1 = idxRP1;
    file.idxRP2 = idxRP2;
    file.points = vRefPoints;
    return file.write(toPath(fRef), error);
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
    // If decoding fails, the size known so far, such as that of the reference file, is kept.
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

// Writes the image first and its reference file last. A caller cutting many tiles can pass the
// same tmp each time to reuse its buffer. The positions of the corners come from this map's
// transform, so it must be calibrated beforehand.
bool CalibratedMap::saveSubMap(const QRect& rArea, const QString& imageFileName,
                               CalibratedMap* tmp, std::string* error)
{
    if (rArea.isEmpty()) {
        return setError(error, QStringLiteral("empty area for %1").arg(imageFileName));
    }
    // A large scan that is not in memory is read one tile at a time where its format allows.
    const bool byRegion = !isImageInMemory() &&
                          static_cast<qint64>(imgW) * imgH > MapImage::LARGEIMAGEPIXELS;
    const QImage region = byRegion ? myImage.readRegion(rArea) : QImage();
    const QImage& source = byRegion ? region : getImageMap();
    // A region read on its own starts at pixel (0, 0), while the whole image keeps the coordinates
    // of rArea.
    const QRect from = byRegion ? QRect(QPoint(0, 0), rArea.size()) : rArea;
    if (source.isNull()) {
        return setError(error, imageErrorText());
    }
    std::unique_ptr<CalibratedMap> own;
    if (!tmp) {
        own = std::make_unique<CalibratedMap>(imageFileName);
        tmp = own.get();
    }
    if (existsReadOnly(imageFileName)) {
        return setError(error, QStringLiteral("cannot write %1: permission denied").arg(imageFileName));
    }

    // The tile buffer is reused while the tile size and format stay.
    QImage tile = tmp->myImage.take();
    if (tile.size() != rArea.size() || tile.format() != source.format()) {
        tile = QImage(rArea.size(), source.format());
    }
    // Where the area reaches past the image nothing is drawn, and a reused buffer would show the
    // previous tile there. With an image 1000 wide and an area of 200 from x = 900, the right 100
    // columns stay black.
    if (!source.rect().contains(from)) {
        tile.fill(Qt::black);
    }
    {
        QPainter painter(&tile);
        // Copies pixels with their alpha instead of blending them with what the buffer held.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), source, from);
    }

    QSaveFile out(imageFileName);
    if (!out.open(QIODevice::WriteOnly)) {
        return setError(error, QStringLiteral("cannot write %1: %2").arg(imageFileName, out.errorString()));
    }
    QImageWriter writer(&out, "png");
    if (!writer.write(tile)) {
        out.cancelWriting();
        return setError(error, QStringLiteral("cannot write %1: %2").arg(imageFileName, writer.errorString()));
    }
    // Until this succeeds, an existing file of that name keeps its old content.
    if (!out.commit()) {
        return setError(error, QStringLiteral("cannot write %1: %2").arg(imageFileName, out.errorString()));
    }

    MapReferencePoint a;
    MapReferencePoint b;
    if (tmp->vRefPoints.size() >= 2) {
        a = tmp->vRefPoints[0];
        b = tmp->vRefPoints[1];
    }
    getPointFromMap(rArea.x(), rArea.y(), a);
    a.iX = 0;
    a.iY = 0;
    // The second corner is the last pixel inside the area: a width of 512 puts it at x = 511.
    getPointFromMap(rArea.x() + rArea.width() - 1, rArea.y() + rArea.height() - 1, b);
    b.iX = rArea.width() - 1;
    b.iY = rArea.height() - 1;
    tmp->stMapFileName = imageFileName;
    tmp->myImage.setFileName(imageFileName);
    // Sets the tile's size, which findOptimalRefPoint() below needs to place the centre.
    tmp->initCalibratedMapImage(tile);
    tmp->vRefPoints.clear();
    tmp->vRefPoints.push_back(a);
    tmp->vRefPoints.push_back(b);
    tmp->findOptimalRefPoint();
    if (tmp->isCalibrated()) {
        tmp->computeBounds();
    }
    // A failure here returns false with the new image already in place.
    return tmp->saveReferenceFile(tmp->getReferenceFileName(), error);
}

} // namespace roamtrace::maputils
