#pragma once

#include "roamtrace/maputils/view/AbstractImageDisplay.h"

#include <QImage>
#include <QPoint>
#include <QRectF>

#include <cmath>
#include <functional>

namespace roamtrace::maputils {

// The image view for one image held whole in memory, the base image: it keeps a display scale
// and the base pixel shown at the centre, and builds the displayed image by scaling the visible
// section of the base image. The visible section always lies inside the base image; an axis
// along which the whole image fits is shown whole, centred.
class ImageBrowser : public AbstractImageDisplay {
    Q_OBJECT
public:
    // Segment ends of the reticule, from the control centre: (0,1) (2,3) (4,5) (6,7).
    static constexpr int tiReticuleX[8] = { -8, -2, 2, 8, 0, 0, 0, 0 };
    static constexpr int tiReticuleY[8] = { 0, 0, 0, 0, -8, -2, 2, 8 };
    // Zoom limits: zoom in while more than MINROWS × factor base rows are shown, zoom out while
    // the whole image stays taller than MINDISPLAYROWS display rows.
    static constexpr int MINROWS = 16;
    static constexpr int MINDISPLAYROWS = 64;

    explicit ImageBrowser(QWidget* parent = nullptr);
    // Decodes imagePath and shows it (an undecodable file leaves the browser empty).
    explicit ImageBrowser(const QString& imagePath, QWidget* parent = nullptr);

    // Installs a base image at scale 1, centred on its middle; shown from the next rebuild.
    void setBaseImage(const QImage& img);
    // Draws the source rectangle of the base (base pixels) scaled into target.
    using BaseDrawer = std::function<void(QPainter&, const QRectF& target, const QRect& source)>;
    // A base too big to hold whole (a large scan): of the given size, its visible section drawn
    // by drawer on each rebuild; otherwise as setBaseImage.
    void setBaseSource(QSize size, BaseDrawer drawer);
    // The base's size, held whole or drawn by section; empty when there is none.
    QSize baseSize() const { return myBaseSize; }

    // Position in the displayed image of base pixel (x, y); add drawingOffset() for the control.
    QPoint baseToDisplay(int x, int y) const;
    // The base pixel under control point (x, y); (0, 0) with no displayed image.
    QPoint displayToBase(int x, int y) const;

    void updateDisplayedImage(const QRect* r, int opt) override;
    void rescaleImage(double byFactor) override;
    // Sets the control's size and rebuilds.
    virtual void resizeTo(int width, int height);

    // The base held whole; null for one drawn by section.
    const QImage& baseImage() const { return baseIImage; }
    QPoint center() const { return { centerX, centerY }; }
    double scale() const { return scaleDisplay; }

    bool isReticuleOn = false;

protected:
    void doPaint(QPainter& g) override;
    void actionOnPenHeld(QPoint p) override;
    void actionOnPenClick(QPoint) override { }
    void resizeEvent(QResizeEvent* event) override;

    // Back to scale 1, centred on the base's middle (shown from the next rebuild).
    void resetToCentre();

    // Nearest integer, halves upwards: R(-2.5) = -2, R(2.5) = 3, and whole numbers unchanged
    // (truncating toward zero would move negative ones, and the centre with them).
    static int R(double v) { return static_cast<int>(std::floor(v + 0.5)); }

    QImage baseIImage; // the base image, in a format that scales fast
    QSize myBaseSize;
    BaseDrawer myBaseDrawer; // set for a base drawn by section
    QImage myOverview; // the whole base image smoothly scaled to the display, when it fits
    int centerX = 0;
    int centerY = 0;
    double scaleDisplay = 1.0; // displayed pixels per base pixel
    // The base section shown in the displayed image (base pixels, from the corner of pixel 0)
    // and the displayed pixels per base pixel along each axis, as last drawn.
    QRectF mySection;
    double myShownScaleX = 1.0;
    double myShownScaleY = 1.0;
    // Set by setBaseImage: the offset of the image shown before is no pending move of this one.
    bool isOffsetStale = false;
};

} // namespace roamtrace::maputils
