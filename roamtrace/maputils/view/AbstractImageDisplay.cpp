#include "roamtrace/maputils/view/AbstractImageDisplay.h"

#include "roamtrace/maputils/view/GestureRecognizer.h"
#include "roamtrace/maputils/view/SystemGestureClock.h"
#include "roamtrace/ui/ActionKeysDispatcher.h"
#include "runtime/KeyCodes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

namespace roamtrace::maputils {

using ivu::KeyCodes;

AbstractImageDisplay::AbstractImageDisplay(QWidget* parent)
    : QWidget(parent), myOwnClock(std::make_unique<SystemGestureClock>()),
      myGestures(std::make_unique<GestureRecognizer>(static_cast<GestureListener&>(*this), *myOwnClock))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

AbstractImageDisplay::~AbstractImageDisplay() = default;

void AbstractImageDisplay::setGestureClock(GestureClock& clock)
{
    myGestures = std::make_unique<GestureRecognizer>(static_cast<GestureListener&>(*this), clock);
}

void AbstractImageDisplay::moveImage(int dx, int dy)
{
    iOX += dx;
    iOY += dy;
    update();
}

// Up shows more of what lies above: the image moves down.
void AbstractImageDisplay::upButtonPressed()
{
    moveImage(0, imageDelta);
}
void AbstractImageDisplay::downButtonPressed()
{
    moveImage(0, -imageDelta);
}
void AbstractImageDisplay::leftButtonPressed()
{
    moveImage(imageDelta, 0);
}
void AbstractImageDisplay::rightButtonPressed()
{
    moveImage(-imageDelta, 0);
}
void AbstractImageDisplay::directionButtonReleased()
{
    updateDisplayedImage(nullptr, 0);
}

void AbstractImageDisplay::shortPressEnter()
{
    rescaleImage(deltaScaleDisplay);
    updateDisplayedImage(nullptr, 0);
}

void AbstractImageDisplay::longPressEnter()
{
    rescaleImage(1.0 / deltaScaleDisplay);
    updateDisplayedImage(nullptr, 0);
}

void AbstractImageDisplay::doPaint(QPainter& g)
{
    g.fillRect(rect(), palette().color(backgroundRole()));
    if (!dispImage.isNull())
        g.drawImage(iOX, iOY, dispImage);
}

void AbstractImageDisplay::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    doPaint(g);
}

void AbstractImageDisplay::directionPressed(int key)
{
    switch (key) {
    case KeyCodes::UP:
        upButtonPressed();
        break;
    case KeyCodes::DOWN:
        downButtonPressed();
        break;
    case KeyCodes::LEFT:
        leftButtonPressed();
        break;
    case KeyCodes::RIGHT:
        rightButtonPressed();
        break;
    default:
        break;
    }
}

void AbstractImageDisplay::directionReleased()
{
    directionButtonReleased();
}

void AbstractImageDisplay::actionKeyReleased(const ivu::KeyEvent& ev)
{
    // Without a dispatcher the release is consumed and ignored.
    if (akdC)
        akdC->onEvent(ev);
}

void AbstractImageDisplay::penDragged(int dx, int dy)
{
    moveImage(dx, dy);
}
void AbstractImageDisplay::penDragReleased()
{
    updateDisplayedImage(nullptr, 0);
}

void AbstractImageDisplay::penClicked(QPoint p)
{
    poBase = p;
    actionOnPenClick(poBase);
}

void AbstractImageDisplay::penHeld(QPoint p)
{
    poBase = p;
    actionOnPenHeld(poBase);
}

bool AbstractImageDisplay::keyEvent(QKeyEvent* event)
{
    ivu::KeyEvent ev;
    ev.type = event->type() == QEvent::KeyRelease ? ivu::KeyEvent::KEY_RELEASE : ivu::KeyEvent::KEY_PRESS;
    ev.key = event->key() == Qt::Key_Space ? GestureRecognizer::SPACE : KeyCodes::fromQtKey(event->key());
    if (ev.key == 0)
        return false;
    return myGestures->keyEvent(ev, event->isAutoRepeat());
}

void AbstractImageDisplay::keyPressEvent(QKeyEvent* event)
{
    if (keyEvent(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void AbstractImageDisplay::keyReleaseEvent(QKeyEvent* event)
{
    if (keyEvent(event))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

void AbstractImageDisplay::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        myGestures->penPressed(p);
    else if (event->button() == Qt::RightButton)
        myGestures->secondaryPressed(p);
    event->accept();
}

void AbstractImageDisplay::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        myGestures->penMoved(event->position().toPoint());
    event->accept();
}

void AbstractImageDisplay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        myGestures->penReleased(event->position().toPoint());
    event->accept();
}

bool AbstractImageDisplay::event(QEvent* event)
{
    // A finger works like the pen; only the first touch point counts.
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return true;
        const QPoint p = touch->points().first().position().toPoint();
        if (event->type() == QEvent::TouchBegin) {
            setFocus(Qt::MouseFocusReason);
            myGestures->penPressed(p);
        } else if (event->type() == QEvent::TouchUpdate) {
            myGestures->penMoved(p);
        } else {
            myGestures->penReleased(p);
        }
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        myGestures->penCancelled();
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

} // namespace roamtrace::maputils
