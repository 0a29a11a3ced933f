#include "roamtrace/maputils/view/CalibratedMapBrowser.h"

#include "roamtrace/maputils/model/CalibratedMap.h"
#include "roamtrace/maputils/model/GridCrossingOffer.h"
#include "roamtrace/maputils/model/MapImage.h"
#include "roamtrace/maputils/model/ScanPyramid.h"
#include "roamtrace/gpsutils/mapfiles/MapReferencePoint.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace roamtrace::maputils {

CalibratedMapBrowser::CalibratedMapBrowser(gpsutils::PositionTracer* tracer, QWidget* parent)
    : ImageBrowser(parent), myTracer(tracer)
{
    isReticuleOn = true;
    getMyDlg()->setMyPositionTracer(tracer);
    connect(&myOverviewStatus, &OverviewBuildStatus::progressed, this, qOverload<>(&QWidget::update));
    connect(&myOverviewStatus, &OverviewBuildStatus::builtOne, this, qOverload<>(&QWidget::update));
}

CalibratedMapBrowser::~CalibratedMapBrowser() = default;

MapReferencePointDialog* CalibratedMapBrowser::getMyDlg()
{
    if (!myDlg)
        myDlg = std::make_unique<MapReferencePointDialog>(parentWidget());
    return myDlg.get();
}

void CalibratedMapBrowser::setCalibratedMapFrom(const QString& imageFileName, const QImage& img)
{
    if (cmMyMap)
        cmMyMap->free();
    cmMyMap = std::make_unique<CalibratedMap>(imageFileName);
    cmMyMap->setImageMap(img);
    setBaseImage(img);
    showNewMap(imageFileName);
}

void CalibratedMapBrowser::setCalibratedScanFrom(const QString& imageFileName, QSize size)
{
    if (cmMyMap)
        cmMyMap->free();
    cmMyMap = std::make_unique<CalibratedMap>(imageFileName);
    cmMyMap->imgW = size.width();
    cmMyMap->imgH = size.height();
    // Drawn by region, at the reduction the view needs, through the scan's pyramid once built.
    CalibratedMap* map = cmMyMap.get();
    setBaseSource(size,
        [map](QPainter& g, const QRectF& target, const QRect& source) { map->drawImageRegion(g, target, source); });
    showNewMap(imageFileName);
}

void CalibratedMapBrowser::showNewMap(const QString& imageFileName)
{
    myMovingIndex = -1;
    stateReferenceDisplay = STATE_DISPLAYSIMPLE;
    const QSize size = baseSize();
    // A big scan gets its overview pyramid now, so that Navigate draws it at once; the view
    // shows the build's progress.
    if (static_cast<qint64>(size.width()) * size.height() > MapImage::LARGEIMAGEPIXELS &&
        !ScanPyramid::isTiledTiff(imageFileName))
        ScanPyramid::buildInBackground(imageFileName);
    // A scan larger than the view opens whole, so that the user sees where to start.
    if (width() > 0 && height() > 0 && !size.isEmpty())
        scaleDisplay = std::min(
            { 1.0, static_cast<double>(width()) / size.width(), static_cast<double>(height()) / size.height() });
    updateDisplayedImage();
    emit mapChanged();
}

void CalibratedMapBrowser::reCenter()
{
    if (baseSize().isEmpty())
        return;
    resetToCentre();
    updateDisplayedImage();
}

void CalibratedMapBrowser::showWholeImage()
{
    if (baseSize().isEmpty() || width() <= 0 || height() <= 0)
        return;
    resetToCentre();
    scaleDisplay = std::min(
        static_cast<double>(width()) / baseSize().width(), static_cast<double>(height()) / baseSize().height());
    updateDisplayedImage();
}

bool CalibratedMapBrowser::isOnDisplay(QPoint d) const
{
    return d.x() >= -5 && d.x() <= dispImage.width() + 5 && d.y() >= -5 && d.y() <= dispImage.height() + 5;
}

void CalibratedMapBrowser::updateDisplayedImage()
{
    updateDisplayedImage(nullptr, 0);
}

void CalibratedMapBrowser::updateDisplayedImage(const QRect* r, int opt)
{
    // Every rebuild (pan, zoom, resize) draws the symbols again on the new image.
    ImageBrowser::updateDisplayedImage(r, opt);
    drawSymbols();
}

void CalibratedMapBrowser::drawSymbols()
{
    if (stateReferenceDisplay == STATE_NODISPLAY || !cmMyMap || dispImage.isNull())
        return;
    const bool dual = (stateReferenceDisplay & STATE_DISPLAYDOUBLE) != 0;
    const std::vector<double> off = dual ? residuals() : std::vector<double>();
    QPoint tmpPt;
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    for (int i = static_cast<int>(cmMyMap->vRefPoints.size()) - 1; i >= 0; --i) {
        MapReferencePoint& rp = cmMyMap->vRefPoints[static_cast<size_t>(i)];
        if (dual) {
            cmMyMap->getMapPointFromPosition(rp, tmpGD, tmpPt);
            const QPoint d = baseToDisplay(tmpPt.x(), tmpPt.y());
            if (isOnDisplay(d)) {
                currentPen = DUALCOLOR;
                drawRefPointSymbolAt(dispImage, d.x(), d.y(), true);
            }
        }
        const QPoint d = baseToDisplay(rp.iX, rp.iY);
        if (!isOnDisplay(d))
            continue;
        currentPen = NORMALCOLOR;
        drawRefPointSymbolAt(dispImage, d.x(), d.y(), false);
        QPainter g(&dispImage);
        g.setFont(f);
        // The point's number, counted from 1 as everywhere the user sees points; the one
        // waiting for its new place is marked.
        const QString number = QString::number(i + 1) + (i == myMovingIndex ? QStringLiteral(" ?") : QString());
        QRect box = g.fontMetrics().boundingRect(number).adjusted(-1, 0, 1, 0);
        QRect at = box.translated(d + QPoint(8, -6) - box.bottomLeft());
        g.fillRect(at, QColor(255, 255, 255, 200));
        g.setPen(Qt::black);
        g.drawText(at, Qt::AlignCenter, number);
        if (static_cast<size_t>(i) < off.size()) {
            // The residual beside the point: a large one is what a mistyped position gives.
            const QString text = residualText(static_cast<std::size_t>(i));
            box = g.fontMetrics().boundingRect(text).adjusted(-1, 0, 1, 0);
            at = box.translated(d + QPoint(8, 4) - box.topLeft());
            g.fillRect(at, QColor(255, 255, 255, 200));
            g.setPen(DUALCOLOR);
            g.drawText(at, Qt::AlignCenter, text);
        }
    }
    currentPen = NORMALCOLOR;
    update();
}

void CalibratedMapBrowser::drawRefPointSymbolAt(QImage& dest, int x, int y, bool rotByPI_4)
{
    const int* xs = rotByPI_4 ? tXPt2 : tXPt;
    const int* ys = rotByPI_4 ? tYPt2 : tYPt;
    QPolygon outline(15);
    for (int i = 0; i < 15; ++i)
        outline.setPoint(i, xs[i], ys[i]);
    QPainter g(&dest);
    g.setPen(QPen(currentPen, 1, Qt::SolidLine));
    g.setBrush(Qt::NoBrush);
    g.translate(x, y);
    g.drawPolygon(outline);
}

std::vector<double> CalibratedMapBrowser::residuals()
{
    std::vector<double> out;
    if (!cmMyMap || !cmMyMap->isCalibrated())
        return out;
    for (std::size_t k = 0; k < cmMyMap->vRefPoints.size(); ++k)
        out.push_back(cmMyMap->residual(k));
    return out;
}

QString CalibratedMapBrowser::residualText(std::size_t k)
{
    if (!cmMyMap || !cmMyMap->isCalibrated() || k >= cmMyMap->vRefPoints.size())
        return {};
    const auto figure = [](double v) { return QString::number(v, 'f', v < 10 ? 1 : 0); };
    QString text = figure(cmMyMap->residual(k)) + QStringLiteral(" px");
    if (const std::optional<double> metres = cmMyMap->residualMetres(k))
        text += QStringLiteral(" ") + figure(*metres) + QStringLiteral(" m");
    return text;
}

void CalibratedMapBrowser::later(std::function<void()> action)
{
    ++myPendingActions;
    QPointer<CalibratedMapBrowser> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, action = std::move(action)] {
            action();
            if (self) // the action may have closed the panel
                --self->myPendingActions;
        },
        Qt::QueuedConnection);
}

void CalibratedMapBrowser::actionOnPenClick(QPoint p)
{
    if (!cmMyMap)
        return;
    const QPoint pixel = displayToBase(p.x(), p.y());
    // The margin around a small image is no place on the map.
    if (!QRect(QPoint(0, 0), baseSize()).contains(pixel))
        return;
    later([this, pixel] { tapAt(pixel); });
}

void CalibratedMapBrowser::doublePressEnter()
{
    if (!isReticuleOn || !cmMyMap)
        return;
    const QPoint pixel(centerX, centerY);
    if (!QRect(QPoint(0, 0), baseSize()).contains(pixel))
        return;
    later([this, pixel] { tapAt(pixel); });
}

void CalibratedMapBrowser::keyPressEvent(QKeyEvent* event)
{
    // W (or 0) shows the whole image: the way back from any zoom in one key.
    if (event->key() == Qt::Key_W || event->key() == Qt::Key_0) {
        showWholeImage();
        event->accept();
        return;
    }
    ImageBrowser::keyPressEvent(event);
}

void CalibratedMapBrowser::actionOnPenHeld(QPoint p)
{
    if (!cmMyMap)
        return;
    const QPoint pixel = displayToBase(p.x(), p.y());
    later([this, pixel] { tryDeleteReferencepoint(pixel); });
}

int CalibratedMapBrowser::pointAt(QPoint pt) const
{
    if (!cmMyMap)
        return -1;
    // Half a fingertip on the screen, whatever the zoom.
    const double maxD = ivu::Screen::touchTargetPixels() / 2.0 / std::max(scaleDisplay, 1e-6);
    MapReferencePoint* rp = cmMyMap->findClosestReferencepoint(pt, maxD);
    return rp ? static_cast<int>(rp - cmMyMap->vRefPoints.data()) : -1;
}

void CalibratedMapBrowser::tapAt(QPoint pt)
{
    if (!cmMyMap)
        return;
    if (myMovingIndex >= 0) {
        const auto k = static_cast<std::size_t>(myMovingIndex);
        myMovingIndex = -1;
        if (!cmMyMap->moveReferencePoint(k, pt))
            cmMyMap->findOptimalRefPoint(); // the point is gone: the calibration as it stands
        changed();
        return;
    }
    const int hit = pointAt(pt);
    if (hit >= 0)
        offerPointActions(hit);
    else
        registerNewRefPoint(pt);
}

void CalibratedMapBrowser::offerPointActions(int index)
{
    if (!cmMyMap || index < 0 || index >= static_cast<int>(cmMyMap->vRefPoints.size()))
        return;
    const MapReferencePoint& rp = cmMyMap->vRefPoints[static_cast<std::size_t>(index)];
    const QString text = QStringLiteral("Point %1 at x=%2,y=%3\n%4 %5")
                             .arg(index + 1)
                             .arg(rp.iX)
                             .arg(rp.iY)
                             .arg(MapReferencePointDialog::angleText(rp.lat, MapReferencePointDialog::OFFERED_DECIMALS),
                                 MapReferencePointDialog::angleText(rp.lon, MapReferencePointDialog::OFFERED_DECIMALS));
    QPointer<CalibratedMapBrowser> self(this);
    const int choice = ivu::Responder::current().choose(window(), QStringLiteral("Point %1").arg(index + 1), text,
        { QStringLiteral("Move"), QStringLiteral("Edit"), QStringLiteral("Delete") });
    if (!self || !cmMyMap || index >= static_cast<int>(cmMyMap->vRefPoints.size()))
        return;
    if (choice == 0) {
        // The next tap (or double Enter) is its new place.
        myMovingIndex = index;
        updateDisplayedImage();
        emit mapChanged();
    } else if (choice == 1) {
        MapReferencePointDialog* dlg = getMyDlg();
        dlg->setMyPositionTracer(myTracer);
        const MapReferencePoint& point = cmMyMap->vRefPoints[static_cast<std::size_t>(index)];
        dlg->setPosition(point);
        dlg->updateTracer();
        // The point as it was given: its grid reference, or its degrees (never the grid text
        // of another point).
        if (const std::string own = GridCrossingOffer::referenceOf(point); !own.empty())
            dlg->offerGridReference(QString::fromStdString(own));
        else if (dlg->choice() == MapReferencePointDialog::CHOICE_GRID)
            dlg->mchkValues->setChecked(true);
        dlg->setDialogFromIndex();
        const int result = dlg->exec();
        if (!self || !cmMyMap || index >= static_cast<int>(cmMyMap->vRefPoints.size()))
            return;
        if (result == 1 &&
            cmMyMap->setReferencePosition(static_cast<std::size_t>(index), dlg->getLatitudeValue(),
                dlg->getLongitudeValue(), dlg->gridPosition() ? dlg->gridPosition()->epsg() : 0))
            changed();
    } else if (choice == 2) {
        if (cmMyMap->removeReferencePoint(static_cast<std::size_t>(index)))
            changed();
    }
}

void CalibratedMapBrowser::showCalibration()
{
    if (!cmMyMap)
        return;
    stateReferenceDisplay = cmMyMap->isCalibrated() ? STATE_DISPLAYDOUBLE : STATE_DISPLAYSIMPLE;
    updateDisplayedImage();
}

bool CalibratedMapBrowser::isMapModified() const
{
    return cmMyMap && cmMyMap->isMapModified();
}

void CalibratedMapBrowser::changed()
{
    showCalibration();
    emit mapChanged();
}

void CalibratedMapBrowser::registerNewRefPoint(QPoint pt)
{
    if (!cmMyMap)
        return;
    MapReferencePointDialog* dlg = getMyDlg();
    dlg->setMyPositionTracer(myTracer);
    // Never the previous point's position, which invites duplicates: empty, or where the
    // calibration puts the tap, to be corrected.
    if (cmMyMap->isCalibrated()) {
        gpsutils::GeoPoint here;
        dlg->setPosition(cmMyMap->getPointFromMap(pt.x(), pt.y(), here));
    } else {
        dlg->clearPosition();
    }
    dlg->updateTracer();
    // A scan calibrated by its kilometre grid: the crossing counted from those placed.
    const std::string crossing = GridCrossingOffer::at(cmMyMap->vRefPoints, pt.x(), pt.y());
    if (!crossing.empty())
        dlg->offerGridReference(QString::fromStdString(crossing));
    else
        dlg->miGrid->clear(); // the last point's reference, which invites duplicates
    dlg->setDialogFromIndex();
    QPointer<CalibratedMapBrowser> self(this);
    const int result = dlg->exec();
    if (!self || !cmMyMap)
        return;
    if (result == 1) {
        MapReferencePoint rp(dlg->getLatitudeValue(), dlg->getLongitudeValue(), pt.x(), pt.y());
        rp.altSeaLevel = 0.0;
        rp.gridCode = dlg->gridPosition() ? dlg->gridPosition()->epsg() : 0;
        cmMyMap->addReferencePoint(rp);
    } else {
        cmMyMap->findOptimalRefPoint(); // the calibration as it stands, shown again
    }
    changed();
}

void CalibratedMapBrowser::tryDeleteReferencepoint(QPoint p)
{
    if (!cmMyMap || cmMyMap->imgW <= 0 || cmMyMap->imgH <= 0)
        return;
    const double maxD = (cmMyMap->imgW + cmMyMap->imgH) / 20.0;
    MapReferencePoint* rp = cmMyMap->findClosestReferencepoint(p, maxD);
    if (!rp)
        return;
    const auto index = rp - cmMyMap->vRefPoints.data();
    const QString text = QStringLiteral("Delete point %1?\n x=%2,y=%3").arg(index + 1).arg(rp->iX).arg(rp->iY);
    QPointer<CalibratedMapBrowser> self(this);
    const int answer = ivu::Responder::current().messageBox(
        window(), QStringLiteral("Delete point"), text, ivu::Responder::Buttons::YesNo);
    if (!self || !cmMyMap || answer != ivu::Responder::YES ||
        index >= static_cast<std::ptrdiff_t>(cmMyMap->vRefPoints.size()))
        return;
    if (!cmMyMap->removeReferencePoint(static_cast<std::size_t>(index)))
        return;
    if (myMovingIndex == index)
        myMovingIndex = -1;
    else if (myMovingIndex > index)
        --myMovingIndex;
    changed();
}

void CalibratedMapBrowser::doPaint(QPainter& g)
{
    ImageBrowser::doPaint(g);
    myOverviewStatus.watch();
    myOverviewStatus.draw(g, rect());
    if (cmMyMap)
        return;
    // What a newcomer sees first: where to start.
    g.setPen(palette().color(QPalette::WindowText));
    g.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(NOMAPTEXT));
}

void CalibratedMapBrowser::resizeEvent(QResizeEvent* event)
{
    // A new size is no pan: the symbols stay.
    QWidget::resizeEvent(event);
    // A key press pans a tenth of the view: across a scan in a few presses, not hundreds.
    imageDelta = std::max(8, std::min(width(), height()) / 10);
    updateDisplayedImage();
}

} // namespace roamtrace::maputils
