#pragma once

#include "roamtrace/maputils/view/GestureListener.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

namespace roamtrace {
class ActionKeysDispatcher;
}

namespace roamtrace::maputils {

class GestureClock;
class GestureRecognizer;

// The base of the image views: shows one prepared image, the displayed image, at a drawing
// offset and turns pen, touch and keys into view operations. A drag or a direction key moves the
// displayed image at once; the subclass rebuilds it when the movement ends. Enter zooms in (short
// press) or out (long press, or Space); clicks and holds go to the subclass with their point.
// The releases of the two action keys go to the panel's dispatcher, so that they open the
// panel's pull-downs while the view has the focus.
class AbstractImageDisplay : public QWidget, protected GestureListener {
    Q_OBJECT
public:
    explicit AbstractImageDisplay(QWidget* parent = nullptr);
    ~AbstractImageDisplay() override;

    void moveImage(int dx, int dy);
    void setActionKeyDispatcher(ActionKeysDispatcher* dispatcher) { akdC = dispatcher; }
    // Replaces the clock of the gestures (tests use a manual one); not owned, outlives the view.
    void setGestureClock(GestureClock& clock);

    const QImage& displayedImage() const { return dispImage; }
    QPoint drawingOffset() const { return { iOX, iOY }; }

    // Rebuilds dispImage for the current position and scale, taking up any pending offset;
    // r an area to refresh (null: everything), opt option bits of the subclass.
    virtual void updateDisplayedImage(const QRect* r, int opt) = 0;
    // Multiplies the display scale by byFactor (above 1 zooms in) within the subclass's limits;
    // the caller rebuilds the image afterwards.
    virtual void rescaleImage(double byFactor) = 0;

protected:
    virtual void actionOnPenHeld(QPoint p) = 0;
    virtual void actionOnPenClick(QPoint p) = 0;

    virtual void upButtonPressed();
    virtual void downButtonPressed();
    virtual void leftButtonPressed();
    virtual void rightButtonPressed();
    virtual void directionButtonReleased();
    // Enter gestures: zoom in by deltaScaleDisplay, zoom out by it, and a hook.
    virtual void shortPressEnter();
    virtual void longPressEnter();
    virtual void doublePressEnter() { }
    // Paints the background and the displayed image at its offset.
    virtual void doPaint(QPainter& g);

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    QImage dispImage; // painted with its top-left corner at (iOX, iOY)
    double deltaScaleDisplay = 2; // zoom factor of one Enter gesture
    int imageDelta = 8; // pixels moved per direction-key event
    int iOX = 0;
    int iOY = 0;
    ActionKeysDispatcher* akdC = nullptr;
    QPoint poBase; // the point handed to actionOnPenClick / actionOnPenHeld

private:
    // GestureListener
    void directionPressed(int key) override;
    void directionReleased() override;
    void enterShortPress() override { shortPressEnter(); }
    void enterDoublePress() override { doublePressEnter(); }
    void enterLongPress() override { longPressEnter(); }
    void actionKeyReleased(const ivu::KeyEvent& ev) override;
    void penDragged(int dx, int dy) override;
    void penDragReleased() override;
    void penClicked(QPoint p) override;
    void penHeld(QPoint p) override;

    bool keyEvent(QKeyEvent* event);

    std::unique_ptr<GestureClock> myOwnClock;
    std::unique_ptr<GestureRecognizer> myGestures;
};

} // namespace roamtrace::maputils
