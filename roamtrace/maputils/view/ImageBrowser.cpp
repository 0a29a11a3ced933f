#include "roamtrace/maputils/view/ImageBrowser.h"

#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QImageReader>
#include <QPainter>
#include <QResizeEvent>

namespace roamtrace::maputils {

ImageBrowser::ImageBrowser(QWidget* parent) : AbstractImageDisplay(parent)
{ }

ImageBrowser::ImageBrowser(const QString& imagePath, QWidget* parent) : AbstractImageDisplay(parent)
{
    // A FIFO or a device would block the reader, and the window with it.
    if (!MapFileGuard::admits(imagePath))
        return;
    QImageReader reader(imagePath);
    const QImage img = reader.read();
    if (!img.isNull())
        setBaseImage(img);
}

void ImageBrowser::setBaseImage(const QImage& img)
{
    // Scaling runs from this copy; a format the raster engine draws directly keeps it fast.
    const QImage::Format fast = img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    baseIImage = img.format() == fast ? img : img.convertToFormat(fast);
    myBaseSize = baseIImage.size();
    myBaseDrawer = nullptr;
    myOverview = QImage();
    resetToCentre();
}

void ImageBrowser::resetToCentre()
{
    centerX = myBaseSize.width() / 2;
    centerY = myBaseSize.height() / 2;
    scaleDisplay = 1.0;
    isOffsetStale = true;
}

// A base pixel's position is its centre, as a display pixel's is: at any zoom the two centres
// meet, and a tap anywhere on the square a base pixel is drawn as gives that pixel.
void ImageBrowser::setBaseSource(QSize size, BaseDrawer drawer)
{
    baseIImage = QImage();
    myBaseSize = drawer ? size : QSize();
    myBaseDrawer = std::move(drawer);
    resetToCentre();
}

QPoint ImageBrowser::baseToDisplay(int x, int y) const
{
    return { R((x + 0.5 - mySection.x()) * myShownScaleX - 0.5), R((y + 0.5 - mySection.y()) * myShownScaleY - 0.5) };
}

QPoint ImageBrowser::displayToBase(int x, int y) const
{
    if (dispImage.isNull())
        return { 0, 0 };
    return { R((x - iOX + 0.5) / myShownScaleX + mySection.x() - 0.5),
        R((y - iOY + 0.5) / myShownScaleY + mySection.y() - 0.5) };
}

void ImageBrowser::updateDisplayedImage(const QRect*, int)
{
    if (width() == 0 || height() == 0 || myBaseSize.isEmpty())
        return;
    const int BW = myBaseSize.width();
    const int BH = myBaseSize.height();
    // The base section that fills the control.
    int OW = std::max(std::min(R(width() / scaleDisplay), BW), 1);
    int OH = std::max(std::min(R(height() / scaleDisplay), BH), 1);

    // Take up the pending drawing offset, then keep the section inside the image.
    if (!isOffsetStale) {
        centerX = R(centerX - iOX / scaleDisplay);
        centerY = R(centerY - iOY / scaleDisplay);
    }
    isOffsetStale = false;
    int left = R(centerX - OW / 2);
    int top = R(centerY - OH / 2);
    if (left < 0) {
        centerX -= left;
        left = 0;
    }
    if (const int t = left + OW - BW; t > 0) {
        centerX -= t;
        left -= t;
    }
    if (top < 0) {
        centerY -= top;
        top = 0;
    }
    if (const int t = top + OH - BH; t > 0) {
        centerY -= t;
        top -= t;
    }

    const int SW = static_cast<int>(BW * scaleDisplay);
    const int SH = static_cast<int>(BH * scaleDisplay);
    const int SX = static_cast<int>(left * scaleDisplay);
    const int SY = static_cast<int>(top * scaleDisplay);
    const int DW = static_cast<int>(OW * scaleDisplay);
    const int DH = static_cast<int>(OH * scaleDisplay);
    if (DW < 1 || DH < 1 || SW < 1 || SH < 1)
        return;

    const QImage::Format format = baseIImage.isNull() ? QImage::Format_RGB32 : baseIImage.format();
    if (dispImage.size() != QSize(DW, DH) || dispImage.format() != format)
        dispImage = QImage(DW, DH, format);
    {
        // The section at (SX, SY) of the base image scaled to SW × SH.
        QPainter g(&dispImage);
        g.setCompositionMode(QPainter::CompositionMode_Source);
        // Zoomed in, the pixels stay sharp for placing points; zoomed out, they are averaged.
        g.setRenderHint(QPainter::SmoothPixmapTransform, scaleDisplay < 1.0);
        const double fx = static_cast<double>(SW) / BW;
        const double fy = static_cast<double>(SH) / BH;
        const QRectF source(SX / fx, SY / fy, DW / fx, DH / fy);
        if (!myBaseDrawer && scaleDisplay < 1.0 && SW <= width() && SH <= height()) {
            // The whole image on screen is averaged over every pixel it covers (a bilinear draw
            // reads four of them, which leaves the scan's own lettering unreadable), once per scale.
            if (myOverview.size() != QSize(SW, SH))
                myOverview = baseIImage.scaled(SW, SH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            g.drawImage(QPoint(0, 0), myOverview, QRect(SX, SY, DW, DH));
        } else if (myBaseDrawer) {
            // The whole base pixels around the section, placed where the section puts them.
            const QRect whole = source.toAlignedRect() & QRect(QPoint(0, 0), myBaseSize);
            dispImage.fill(Qt::black);
            myBaseDrawer(g,
                QRectF((whole.x() - source.x()) * fx, (whole.y() - source.y()) * fy, whole.width() * fx,
                    whole.height() * fy),
                whole);
        } else {
            myOverview = QImage();
            g.drawImage(QRectF(0, 0, DW, DH), baseIImage, source);
        }
        mySection = source;
        myShownScaleX = fx;
        myShownScaleY = fy;
    }
    iOX = R((width() - DW) / 2);
    iOY = R((height() - DH) / 2);
    update();
}

void ImageBrowser::rescaleImage(double byFactor)
{
    if (myBaseSize.isEmpty())
        return;
    if (byFactor > 1) {
        // Needs the displayed image: a view never sized does not zoom in.
        if (dispImage.height() / scaleDisplay > MINROWS * byFactor)
            scaleDisplay *= byFactor;
    } else if (myBaseSize.height() * scaleDisplay > MINDISPLAYROWS / byFactor) {
        scaleDisplay *= byFactor;
    }
}

void ImageBrowser::resizeTo(int w, int h)
{
    if (size() != QSize(w, h))
        resize(w, h); // comes back through resizeEvent
    else
        updateDisplayedImage(nullptr, 0);
}

void ImageBrowser::resizeEvent(QResizeEvent* event)
{
    AbstractImageDisplay::resizeEvent(event);
    updateDisplayedImage(nullptr, 0);
}

void ImageBrowser::doPaint(QPainter& g)
{
    AbstractImageDisplay::doPaint(g);
    if (!isReticuleOn)
        return;
    // Inverting, so that the cross shows on dark and light maps alike.
    g.save();
    g.setCompositionMode(QPainter::RasterOp_NotDestination);
    g.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    const int cx = width() / 2;
    const int cy = height() / 2;
    for (int i = 0; i < 8; i += 2)
        g.drawLine(cx + tiReticuleX[i], cy + tiReticuleY[i], cx + tiReticuleX[i + 1], cy + tiReticuleY[i + 1]);
    g.restore();
}

void ImageBrowser::actionOnPenHeld(QPoint)
{
    updateDisplayedImage(nullptr, 0);
}

} // namespace roamtrace::maputils
