#include "roamtrace/maputils/model/TiledMap.h"

#include "roamtrace/maputils/model/MapTileSplitter.h"

#include "roamtrace/gpsutils/mapfiles/TangentPlane.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::GeoDirection;
using gpsutils::GeoPoint;
using gpsutils::TangentPlane;

namespace {

// Within this ratio of 1:1 a map's pixels are copied, never interpolated.
constexpr double kOwnScaleSlack = 1.0 / 4096;

// The longitudes (degrees) as one run without a jump, each moved by whole turns: the circle is
// cut in the widest gap between them, and in the gap that holds 180 degrees when none is
// wider. So maps that stay off 180 keep their own longitudes (and their plain mean), and maps
// on both sides of it run on past it (179, 181) instead of averaging to the other side of the
// Earth.
std::vector<double> withoutJump(const std::vector<double>& lons)
{
    std::vector<double> out(lons.size());
    std::vector<std::size_t> order(lons.size());
    for (std::size_t k = 0; k < lons.size(); ++k) {
        out[k] = std::remainder(lons[k], 360.0) + 0.0;
        order[k] = k;
    }
    if (lons.size() < 2) {
        return out;
    }
    std::sort(order.begin(), order.end(), [&out](std::size_t a, std::size_t b) { return out[a] < out[b]; });
    double widest = out[order.front()] + 360.0 - out[order.back()]; // the gap across 180
    std::size_t cut = order.size(); // none: the gap across 180
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        if (const double gap = out[order[k + 1]] - out[order[k]]; gap > widest) {
            widest = gap;
            cut = k;
        }
    }
    for (std::size_t k = 0; cut < order.size() && k <= cut; ++k) {
        out[order[k]] += 360.0;
    }
    return out;
}

} // namespace

TiledMap::TiledMap(const QString& imageDirFileName) : myDirMapsFileName(imageDirFileName)
{
    gpCenter.lat = 0.0;
    gpCenter.lon = 0.0;
    gpCenter.altSeaLevel = 0.0;
    gpCenter.iX = 0;
    gpCenter.iY = 0;

    // Regular files ending in ".mpr", by name, so that the order never depends on the file
    // system; then opened from the last to the first.
    const std::filesystem::path dir(imageDirFileName.toStdString());
    std::vector<std::string> names;
    std::error_code ec;
    // A split killed on the way left a half set: it is never drawn.
    for (const QString& removed : MapTileSplitter::removeUnfinished(imageDirFileName)) {
        myProblems << removed;
        std::fprintf(stderr, "roamtrace: %s\n", qPrintable(removed));
    }
    // A folder that does not exist (yet) holds no map; any other failure is said.
    if (std::filesystem::exists(dir, ec) || ec) {
        if (!ec && !std::filesystem::is_directory(dir, ec) && !ec) {
            ec = std::make_error_code(std::errc::not_a_directory);
        }
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            if (name.ends_with(".mpr") && it->is_regular_file(typeError)) {
                names.push_back(name);
            }
        }
        if (ec) {
            myProblems << QStringLiteral("cannot list the maps folder %1: %2")
                              .arg(imageDirFileName, QString::fromStdString(ec.message()));
            std::fprintf(stderr, "roamtrace: %s\n", qPrintable(myProblems.back()));
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::unique_ptr<CalibratedMap>> opened;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        auto map = std::make_unique<CalibratedMap>(QString::fromStdString((dir / *name).string()));
        if (!map->referenceText().isEmpty()) {
            myProblems << map->referenceText(); // on stderr already
        }
        if (map->isCalibrated()) {
            opened.push_back(std::move(map));
        } else if (map->referenceText().isEmpty() || !map->vRefPoints.empty()) {
            myProblems << QStringLiteral("%1: not calibrated (no two reference points with distinct "
                                         "pixels and positions); left out of the map set")
                              .arg(map->getReferenceFileName());
            std::fprintf(stderr, "roamtrace: %s\n", qPrintable(myProblems.back()));
        }
    }
    // Ascending scale; equal scales keep the opening order.
    std::stable_sort(opened.begin(), opened.end(),
        [](const auto& a, const auto& b) { return a->dScPixelOnMeters < b->dScPixelOnMeters; });
    myTiledMaps = std::move(opened);
    myNumberOfUsage.assign(myTiledMaps.size(), -1);
    myMaps2Use.reserve(myTiledMaps.size());
    myRatios.reserve(myTiledMaps.size());

    if (myTiledMaps.empty()) {
        setMapCenter(gpCenter);
        return;
    }
    double sumScale = 0.0;
    double sumLat = 0.0;
    double sumLon = 0.0;
    myMaxLat = -1e10;
    myMaxLon = -1e10;
    myMinLat = 1e10;
    myMinLon = 1e10;
    // Centres and bounds in longitudes that run on past 180 where the maps lie on both sides.
    std::vector<double> centreLons;
    centreLons.reserve(myTiledMaps.size());
    for (const auto& m : myTiledMaps) {
        centreLons.push_back(m->gpCenter.lon);
    }
    const std::vector<double> runLons = withoutJump(centreLons);
    for (std::size_t k = 0; k < myTiledMaps.size(); ++k) {
        const CalibratedMap& m = *myTiledMaps[k];
        const double turn = runLons[k] - m.gpCenter.lon; // whole turns; a map's bounds follow its centre
        sumScale += m.dScPixelOnMeters;
        sumLat += m.gpCenter.lat;
        sumLon += runLons[k];
        myMaxLat = std::max(myMaxLat, m.maxLat);
        myMaxLon = std::max(myMaxLon, m.maxLon + turn);
        myMinLat = std::min(myMinLat, m.minLat);
        myMinLon = std::min(myMinLon, m.minLon + turn);
    }
    const auto n = static_cast<double>(myTiledMaps.size());
    dScPixelOnMeters = sumScale / n;
    gpCenter.initialise();
    gpCenter.lat = sumLat / n;
    gpCenter.lon = std::remainder(sumLon / n, 360.0) + 0.0;
    gpCenter.altSeaLevel = 0.0;
    gpCenter.iX = 0;
    gpCenter.iY = 0;
    setMapCenter(gpCenter);
    dScAveragePixelOnMeters = dScPixelOnMeters;
    dScPixelOnMeters = findCenterMaxScale();
}

void TiledMap::setMapCenter(const MapReferencePoint& gp)
{
    if (&gp != &gpCenter) {
        gpCenter.initialise();
        gpCenter.copyFrom(gp);
    }
    gpCenter.computeCartesian();
    GeoDirection::vectorsNorthEast(gpCenter, vpNorth, vpEast);
}

GeoPoint& TiledMap::getPointFromMap(int x, int y, GeoPoint& dest)
{
    return TangentPlane::pixelToPosition(
        gpCenter, vpNorth, vpEast, dScPixelOnMeters, gpCenter.iX, gpCenter.iY, x, y, dest);
}

QPoint& TiledMap::getMapPointFromPosition(GeoPoint& position, GeoDirection& scratch, QPoint& dest)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    TangentPlane::positionToPixel(
        gpCenter, vpNorth, vpEast, dScPixelOnMeters, gpCenter.iX, gpCenter.iY, position, scratch, x, y);
    dest.setX(x);
    dest.setY(y);
    return dest;
}

const std::vector<CalibratedMap*>& TiledMap::findVisibleTiles(const QRect& rD, double scaleRange)
{
    myMaps2Use.clear();
    myRatios.clear();
    if (myTiledMaps.empty()) {
        return myMaps2Use;
    }
    GeoPoint& ul = getPointFromMap(rD.x(), rD.y(), myTmpUL);
    GeoPoint& lr = getPointFromMap(rD.x() + rD.width(), rD.y() + rD.height(), myTmpLR);
    // A view across 180 degrees runs from its west edge eastwards past 180.
    const double west = ul.lon;
    const double east = lr.lon < ul.lon ? lr.lon + 360.0 : lr.lon;
    for (std::size_t i = myTiledMaps.size(); i-- > 0;) {
        CalibratedMap& m = *myTiledMaps[i];
        std::int32_t& usage = myNumberOfUsage[i];
        // Longitudes compared once as they are and once a turn east or west, so that a map
        // whose bounds pass 180 degrees (179 to 181) is found on either side of it.
        const auto acrossLon = [&m, west, east](
                                   double turn) { return m.maxLon >= west + turn && m.minLon <= east + turn; };
        const bool covers =
            m.maxLat >= lr.lat && m.minLat <= ul.lat && (acrossLon(0.0) || acrossLon(-360.0) || acrossLon(360.0));
        double ratio = 0.0;
        if (covers) {
            ratio = m.dScPixelOnMeters > dScPixelOnMeters ? m.dScPixelOnMeters / dScPixelOnMeters
                                                          : dScPixelOnMeters / m.dScPixelOnMeters;
        }
        if (!covers || (scaleRange > 1.0 && !(ratio <= scaleRange))) {
            if (usage > 0) {
                --usage;
            }
            continue;
        }
        if (scaleRange < 0.0) {
            myMaps2Use.push_back(&m);
            myRatios.push_back(ratio);
        } else {
            // After the last entry (from the end) with a strictly greater ratio.
            std::size_t pos = myRatios.size();
            while (pos > 0 && !(myRatios[pos - 1] > ratio)) {
                --pos;
            }
            myMaps2Use.insert(myMaps2Use.begin() + static_cast<std::ptrdiff_t>(pos), &m);
            myRatios.insert(myRatios.begin() + static_cast<std::ptrdiff_t>(pos), ratio);
        }
        if (usage < MAXUSAGECOUNT) {
            ++usage;
        }
    }
    return myMaps2Use;
}

void TiledMap::releaseUnusedMaps()
{
    for (std::size_t i = 0; i < myTiledMaps.size(); ++i) {
        if (myNumberOfUsage[i] == 0) {
            myTiledMaps[i]->free();
        } else if (myNumberOfUsage[i] > 0) {
            myNumberOfUsage[i] = 1;
        }
    }
}

double TiledMap::centreScale(double mode, bool last)
{
    const auto& list = findVisibleTiles(QRect(gpCenter.iX, gpCenter.iY, 0, 0), mode);
    if (list.empty()) {
        return dScAveragePixelOnMeters;
    }
    return last ? list.back()->dScPixelOnMeters : list.front()->dScPixelOnMeters;
}

double TiledMap::findCenterMaxScale()
{
    return centreScale(-1.0, true);
}

double TiledMap::findCenterCloserScale()
{
    return centreScale(0.0, true);
}

double TiledMap::findCenterMinScale()
{
    return centreScale(-1.0, false);
}

QPoint& TiledMap::moveCenterLimited(QPoint& ptMove, const QRect& rFrame)
{
    const int cX = rFrame.width() / 2 - ptMove.x();
    const int cY = rFrame.height() / 2 - ptMove.y();
    tmpMRP.initialise();
    getPointFromMap(cX, cY, tmpMRP);
    // The same place a turn east or west, nearest the set's middle: bounds may pass 180.
    const double middle = (myMinLon + myMaxLon) / 2.0;
    tmpMRP.lon = middle + std::remainder(tmpMRP.lon - middle, 360.0);
    const double lat = std::clamp(tmpMRP.lat, myMinLat, myMaxLat);
    const double lon = std::clamp(tmpMRP.lon, myMinLon, myMaxLon);
    if (lat != tmpMRP.lat || lon != tmpMRP.lon) {
        tmpMRP.initialise();
        tmpMRP.lat = lat;
        tmpMRP.lon = lon;
        tmpMRP.altSeaLevel = 0.0;
        tmpMRP.computeCartesian();
        QPoint possible;
        getMapPointFromPosition(tmpMRP, myTmpDir, possible);
        ptMove.setX(rFrame.width() / 2 - possible.x());
        ptMove.setY(rFrame.height() / 2 - possible.y());
    }
    tmpMRP.iX = gpCenter.iX;
    tmpMRP.iY = gpCenter.iY;
    setMapCenter(tmpMRP);
    return ptMove;
}

void TiledMap::drawIn(QPainter& g, const QRect& r, const QColor& bgC)
{
    g.fillRect(r, bgC);
    const auto& list = findVisibleTiles(r, DEFSCALERANGE);
    if (list.empty()) {
        return;
    }
    // The area grown by one pixel on each side; the clip keeps the drawing in r.
    const QRect grown = r.adjusted(-1, -1, 1, 1);
    GeoPoint& rul = getPointFromMap(grown.left(), grown.top(), myTmpUL);
    GeoPoint& rlr = getPointFromMap(grown.left() + grown.width(), grown.top() + grown.height(), myTmpLR);
    g.save();
    g.setClipRect(r, Qt::IntersectClip);
    const bool smooth = g.testRenderHint(QPainter::SmoothPixmapTransform);
    QPoint cul;
    QPoint clr;
    for (CalibratedMap* m : list) {
        if (m->fit() == CalibratedMap::Fit::AFFINE || m->fit() == CalibratedMap::Fit::GRID ||
            isTurnedAgainstView(*m, grown)) {
            drawFitted(g, *m, grown);
            continue;
        }
        m->getMapPointFromPosition(rul, myTmpDir, cul);
        m->getMapPointFromPosition(rlr, myTmpDir, clr);
        // The pixels whose centres the area spans, one more on each side for the
        // interpolation; clamped first, since far outside the map the pixels saturate.
        const QRect source =
            QRect(QPoint(std::clamp(cul.x(), -1, m->imgW + 1) - 1, std::clamp(cul.y(), -1, m->imgH + 1) - 1),
                QPoint(std::clamp(clr.x(), -2, m->imgW) + 1, std::clamp(clr.y(), -2, m->imgH) + 1)) &
            QRect(0, 0, m->imgW, m->imgH);
        if (source.isEmpty()) {
            continue;
        }
        // Pixel (i, j) is the square around its position, from i - 0.5 to i + 0.5 (the model's
        // pixel is its centre); a painter's pixel j spans j to j + 1.
        const QPointF tl =
            viewPointOf(m->positionOf(source.left() - 0.5, source.top() - 0.5, myTmpPos)) + QPointF(0.5, 0.5);
        const QPointF br = viewPointOf(m->positionOf(
                               source.left() + source.width() - 0.5, source.top() + source.height() - 0.5, myTmpPos)) +
            QPointF(0.5, 0.5);
        QRectF target(tl, br);
        if (!(target.width() > 0.0 && target.height() > 0.0)) {
            continue;
        }
        // At the map's own scale the pixels are copied one for one, within half a pixel of
        // their positions as on any raster: placed from the map's pixel at the display centre,
        // so that the strips a pan uncovers are drawn as a whole frame draws them.
        const bool ownScale = std::abs(dScPixelOnMeters / m->dScPixelOnMeters - 1.0) < kOwnScaleSlack;
        if (ownScale) {
            QPoint anchor;
            m->getMapPointFromPosition(gpCenter, myTmpDir, anchor);
            const QPointF at = viewPointOf(m->positionOf(anchor.x(), anchor.y(), myTmpPos));
            target = QRectF(QPointF(std::floor(at.x() + 0.5) + (source.left() - anchor.x()),
                                std::floor(at.y() + 0.5) + (source.top() - anchor.y())),
                QSizeF(source.size()));
        }
        g.setRenderHint(QPainter::SmoothPixmapTransform, smooth && !ownScale);
        m->drawImageRegion(g, target, source);
    }
    g.restore();
}

bool TiledMap::isTurnedAgainstView(CalibratedMap& m, const QRect& area)
{
    // Near a pole north turns fast with longitude: a north-up map whose north is not the
    // view's by half a pixel across the area is drawn turned.
    const QPointF q0 = m.pixelOf(positionOf(area.left(), area.top(), myTmpPos), myTmpDir);
    const QPointF q1 = m.pixelOf(positionOf(area.left() + area.width(), area.top(), myTmpPos), myTmpDir);
    const QPointF q2 = m.pixelOf(positionOf(area.left(), area.top() + area.height(), myTmpPos), myTmpDir);
    return std::abs(q1.y() - q0.y()) > 0.5 || std::abs(q2.x() - q0.x()) > 0.5;
}

QPointF TiledMap::viewPointOf(GeoPoint& position)
{
    const gpsutils::PlaneTransform::Point e = TangentPlane::planeOf(gpCenter, vpNorth, vpEast, position, myTmpDir);
    return { gpCenter.iX + e.x * dScPixelOnMeters, gpCenter.iY - e.y * dScPixelOnMeters };
}

GeoPoint& TiledMap::positionOf(double x, double y, GeoPoint& dest)
{
    return gpCenter.moveBy(
        true, vpEast, (x - gpCenter.iX) / dScPixelOnMeters, vpNorth, (gpCenter.iY - y) / dScPixelOnMeters, dest);
}

void TiledMap::drawFitted(QPainter& g, CalibratedMap& m, const QRect& area)
{
    // Within one view the map's pixels and the view's are tied by an affine transform: taken
    // from three corners of the area, image pixel -> view pixel.
    const double l = area.left();
    const double t = area.top();
    const double w = area.width();
    const double h = area.height();
    const QPointF q0 = m.pixelOf(positionOf(l, t, myTmpPos), myTmpDir);
    const QPointF q1 = m.pixelOf(positionOf(l + w, t, myTmpPos), myTmpDir);
    const QPointF q2 = m.pixelOf(positionOf(l, t + h, myTmpPos), myTmpDir);
    const QPointF u = q1 - q0;
    const QPointF v = q2 - q0;
    const double det = u.x() * v.y() - u.y() * v.x();
    if (!(std::abs(det) > 0.0) || !std::isfinite(det)) {
        return;
    }
    // L maps u to (w, 0) and v to (0, h).
    const double a = w * v.y() / det;
    const double b = -w * v.x() / det;
    const double c = -h * u.y() / det;
    const double d = h * u.x() / det;
    const QTransform toView(a, c, b, d, l - (a * q0.x() + b * q0.y()), t - (c * q0.x() + d * q0.y()));

    const QPointF q3 = q1 + v;
    const double minX = std::min({ q0.x(), q1.x(), q2.x(), q3.x() });
    const double maxX = std::max({ q0.x(), q1.x(), q2.x(), q3.x() });
    const double minY = std::min({ q0.y(), q1.y(), q2.y(), q3.y() });
    const double maxY = std::max({ q0.y(), q1.y(), q2.y(), q3.y() });
    // The image's pixels span i - 0.5 to i + 0.5 around pixel i; one more on each side for
    // the interpolation.
    const QRect source = QRect(QPoint(static_cast<int>(std::floor(std::max(minX, -2.0) - 0.5)),
                                   static_cast<int>(std::floor(std::max(minY, -2.0) - 0.5))),
                             QPoint(static_cast<int>(std::ceil(std::min(maxX, m.imgW + 2.0) + 0.5)),
                                 static_cast<int>(std::ceil(std::min(maxY, m.imgH + 2.0) + 0.5)))) &
        QRect(0, 0, m.imgW, m.imgH);
    if (source.isEmpty()) {
        return;
    }
    // The target is the source at the view's scale, so that a large scan is decoded at the
    // reduction the view needs.
    const double k = std::sqrt(std::abs(toView.determinant()));
    const QRectF target(source.x() * k, source.y() * k, source.width() * k, source.height() * k);
    g.save();
    // Target to image pixels, image pixels (a pixel's square from its corner) to its position
    // (the square's centre), to the view's pixel, to the painter's (from the pixel's corner).
    g.setTransform(QTransform::fromScale(1.0 / k, 1.0 / k) * QTransform::fromTranslate(-0.5, -0.5) * toView *
            QTransform::fromTranslate(0.5, 0.5),
        true);
    m.drawImageRegion(g, target, source);
    g.restore();
}

void TiledMap::free()
{
    for (auto& m : myTiledMaps) {
        m->free();
    }
}

int TiledMap::decodedMapCount() const
{
    return static_cast<int>(
        std::count_if(myTiledMaps.begin(), myTiledMaps.end(), [](const auto& m) { return m->isImageInMemory(); }));
}

qint64 TiledMap::decodedBytes() const
{
    qint64 bytes = 0;
    for (const auto& m : myTiledMaps) {
        bytes += m->decodedBytes();
    }
    return bytes;
}

} // namespace roamtrace::maputils
