#include "roamtrace/maputils/view/CalibratedMapBrowser.h"

#include "roamtrace/maputils/CalibratedMap.h"
#include "roamtrace/gpsutils/formats/MapReferencePoint.h"
#include "roamtrace/maputils/view/MapReferencePointDialog.h"
#include "runtime/Responder.h"

#include <QPainter>
#include <QPointer>
#include <QPolygon>

#include <cmath>

namespace roamtrace::maputils {

CalibratedMapBrowser::CalibratedMapBrowser(gpsutils::PositionTracer* tracer, QWidget* parent)
    : ImageBrowser(parent), myTracer(tracer)
{
    isReticuleOn = true;
    getMyDlg()->setMyPositionTracer(tracer);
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
    isMapModified = false;
    stateReferenceDisplay = STATE_DISPLAYSIMPLE;
    setBaseImage(img);
    updateDisplayedImage();
    emit mapChanged();
}

void CalibratedMapBrowser::reCenter()
{
    if (baseIImage.isNull())
        return;
    setBaseImage(baseIImage);
    updateDisplayedImage();
}

bool CalibratedMapBrowser::isOnDisplay(QPoint d) const
{
    return d.x() >= -5 && d.x() <= dispImage.width() + 5 && d.y() >= -5 && d.y() <= dispImage.height() + 5;
}

void CalibratedMapBrowser::updateDisplayedImage()
{
    ImageBrowser::updateDisplayedImage(nullptr, 0);
    if (stateReferenceDisplay == STATE_NODISPLAY || !cmMyMap || dispImage.isNull())
        return;
    const bool dual = (stateReferenceDisplay & STATE_DISPLAYDOUBLE) != 0;
    const std::vector<double> off = dual ? residuals() : std::vector<double>();
    QPoint tmpPt;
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
        if (isOnDisplay(d)) {
            currentPen = NORMALCOLOR;
            drawRefPointSymbolAt(dispImage, d.x(), d.y(), false);
            if (static_cast<size_t>(i) < off.size()) {
                // The residual beside the point: a large one is what a mistyped position gives.
                const double r = off[static_cast<size_t>(i)];
                QPainter g(&dispImage);
                QFont f = g.font();
                f.setPixelSize(11);
                f.setBold(true);
                g.setFont(f);
                const QString text = QString::number(r, 'f', r < 10 ? 1 : 0) + QStringLiteral(" px");
                const QRect box = g.fontMetrics().boundingRect(text).adjusted(-1, 0, 1, 0);
                const QRect at = box.translated(d + QPoint(8, 4) - box.topLeft());
                g.fillRect(at, QColor(255, 255, 255, 200));
                g.setPen(DUALCOLOR);
                g.drawText(at, Qt::AlignCenter, text);
            }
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
    QPoint at;
    for (MapReferencePoint& rp : cmMyMap->vRefPoints) {
        cmMyMap->getMapPointFromPosition(rp, tmpGD, at);
        out.push_back(std::hypot(double(at.x() - rp.iX), double(at.y() - rp.iY)));
    }
    return out;
}

void CalibratedMapBrowser::later(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void CalibratedMapBrowser::actionOnPenClick(QPoint p)
{
    if (!cmMyMap)
        return;
    const QPoint pixel = displayToBase(p.x(), p.y());
    // The margin around a small image is no place on the map.
    if (!QRect(QPoint(0, 0), baseIImage.size()).contains(pixel))
        return;
    later([this, pixel] { registerNewRefPoint(pixel); });
}

void CalibratedMapBrowser::doublePressEnter()
{
    if (!isReticuleOn || !cmMyMap)
        return;
    const QPoint pixel(centerX, centerY);
    if (!QRect(QPoint(0, 0), baseIImage.size()).contains(pixel))
        return;
    later([this, pixel] { registerNewRefPoint(pixel); });
}

void CalibratedMapBrowser::actionOnPenHeld(QPoint p)
{
    if (!cmMyMap)
        return;
    const QPoint pixel = displayToBase(p.x(), p.y());
    later([this, pixel] { tryDeleteReferencepoint(pixel); });
}

void CalibratedMapBrowser::registerNewRefPoint(QPoint pt)
{
    if (!cmMyMap)
        return;
    MapReferencePointDialog* dlg = getMyDlg();
    dlg->setMyPositionTracer(myTracer);
    dlg->updateTracer();
    dlg->setDialogFromIndex();
    QPointer<CalibratedMapBrowser> self(this);
    const int result = dlg->exec();
    if (!self || !cmMyMap)
        return;
    if (result == 1) {
        MapReferencePoint rp(dlg->getLatitudeValue(), dlg->getLongitudeValue(), pt.x(), pt.y());
        rp.altSeaLevel = 0.0;
        cmMyMap->vRefPoints.push_back(rp);
        isMapModified = true;
    }
    stateReferenceDisplay = STATE_DISPLAYSIMPLE;
    updateDisplayedImage();
    emit mapChanged();
}

void CalibratedMapBrowser::tryDeleteReferencepoint(QPoint p)
{
    if (!cmMyMap || cmMyMap->imgW <= 0 || cmMyMap->imgH <= 0)
        return;
    const double maxD = (cmMyMap->imgW + cmMyMap->imgH) / 20.0;
    MapReferencePoint* rp = cmMyMap->findClosestReferencepoint(p, maxD);
    if (!rp)
        return;
    const QString text = QStringLiteral("Delete this point?\n x=%1,y=%2").arg(rp->iX).arg(rp->iY);
    const auto index = rp - cmMyMap->vRefPoints.data();
    QPointer<CalibratedMapBrowser> self(this);
    const int answer = ivu::Responder::current().messageBox(window(), QStringLiteral("Delete point"), text,
                                                            ivu::Responder::Buttons::YesNo);
    if (!self || !cmMyMap || answer != ivu::Responder::YES
        || index >= static_cast<std::ptrdiff_t>(cmMyMap->vRefPoints.size()))
        return;
    cmMyMap->vRefPoints.erase(cmMyMap->vRefPoints.begin() + index);
    if (cmMyMap->vRefPoints.size() < 2)
        stateReferenceDisplay = STATE_DISPLAYSIMPLE;
    isMapModified = true;
    updateDisplayedImage();
    emit mapChanged();
}

void CalibratedMapBrowser::doPaint(QPainter& g)
{
    ImageBrowser::doPaint(g);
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
    updateDisplayedImage();
}

} // namespace roamtrace::maputils
