#include "roamtrace/ui/PullDownForKey.h"

#include "roamtrace/ui/ActionKeysDispatcher.h"
#include "runtime/KeyCodes.h"

#include <QKeyEvent>
#include <QMenu>

namespace roamtrace {

PullDownForKey::PullDownForKey(const QString& title, QMenu* menu, QWidget* parent)
    : QPushButton(title, parent), myMenu(menu)
{
    setAutoDefault(false);
    setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(dark); padding: 2px; }"
                                 "QPushButton:focus { border: 2px solid palette(highlight); }"));
    if (!myMenu->parent())
        myMenu->setParent(this, myMenu->windowFlags());
    myMenu->installEventFilter(this);
    connect(myMenu, &QMenu::triggered, this, &PullDownForKey::itemSelected);
    connect(this, &QPushButton::clicked, this, &PullDownForKey::openMenu);
}

bool PullDownForKey::isMenuOpen() const
{
    return myMenu->isVisible();
}

void PullDownForKey::openMenu()
{
    if (isMenuOpen() || myMenu->isEmpty())
        return;
    // The pull-downs sit at the bottom of the screen: open upwards, aligned with the button;
    // a menu taller than the room above it starts at the top of the window (the screen on a
    // handheld), over its own button, rather than below the screen.
    const QSize menuSize = myMenu->sizeHint();
    QPoint at = mapToGlobal(QPoint(0, -menuSize.height()));
    const int top = window()->mapToGlobal(QPoint(0, 0)).y();
    if (at.y() < top)
        at.setY(top);
    myMenu->popup(at);
}

void PullDownForKey::closeMenu()
{
    myMenu->hide();
}

bool PullDownForKey::forwardKey(QKeyEvent* event)
{
    const ivu::KeyEvent ev = ivu::KeyCodes::fromQt(*event);
    if (!ivu::KeyCodes::isActionKey(ev.key))
        return false;
    if (!adpM)
        return false; // let the panel work it
    adpM->onEvent(ev);
    return true;
}

void PullDownForKey::keyPressEvent(QKeyEvent* event)
{
    if (forwardKey(event))
        event->accept(); // worked here; the panel must not work it a second time
    else
        QPushButton::keyPressEvent(event);
}

void PullDownForKey::keyReleaseEvent(QKeyEvent* event)
{
    if (forwardKey(event))
        event->accept();
    else
        QPushButton::keyReleaseEvent(event);
}

bool PullDownForKey::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == myMenu && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        if (forwardKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QPushButton::eventFilter(watched, event);
}

} // namespace roamtrace
